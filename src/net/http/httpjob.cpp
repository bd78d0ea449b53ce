#include "net/http/httpjob.h"

#include "base/trace.h"
#include "platform/codepage.h"

#include <QFileDevice>
#include <QIODevice>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <optional>

namespace vantor::http {
namespace {

// The trusted roots of https requests: the system's, plus the file named by kTrustVariable. Read
// again whenever the variable names another file (tests switch it at run time). Setting the list
// explicitly turns off Qt's on-demand loading of system roots, so those are part of the list.
std::optional<QList<QSslCertificate>> TrustedRoots()
{
    static QMutex lock;
    static QString loadedFrom;
    static std::optional<QList<QSslCertificate>> roots;
    const QString path = qEnvironmentVariable(kTrustVariable);
    QMutexLocker l(&lock);
    if (path != loadedFrom || (!path.isEmpty() && !roots)) {
        loadedFrom = path;
        roots.reset();
        if (!path.isEmpty()) {
            const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
            if (extra.isEmpty())
                Trace(QStringLiteral("%1 names no readable certificate: %2").arg(QLatin1String(kTrustVariable), path));
            else
                roots = QSslConfiguration::systemCaCertificates() + extra;
        }
    }
    return roots;
}

// A non-negative decimal that fits 63 bits; -1 otherwise.
qint64 ParseCount(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "bytes S-E/T" or "bytes */T" (T may be "*"); false when malformed. Absent parts are -1.
bool ParseContentRange(QByteArrayView header, qint64 *start, qint64 *end, qint64 *total)
{
    *start = *end = *total = -1;
    header = header.trimmed();
    if (!header.startsWith("bytes "))
        return false;
    header = header.sliced(6).trimmed();
    const qsizetype slash = header.indexOf('/');
    if (slash < 0)
        return false;
    const QByteArrayView range = header.first(slash);
    const QByteArrayView size = header.sliced(slash + 1);
    if (size != "*" && (*total = ParseCount(size)) < 0)
        return false;
    if (range == "*")
        return true;
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return false;
    *start = ParseCount(range.first(dash));
    *end = ParseCount(range.sliced(dash + 1));
    return *start >= 0 && *end >= *start && (*total < 0 || *end < *total);
}
} // namespace

THttpJob::THttpJob(QNetworkAccessManager *nam, QObject *parent) : QObject(parent), nam_(nam)
{
    connectTimer_.setSingleShot(true);
    overallTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("no connection within %1 ms").arg(limits_.ConnectTimeoutMs)); });
    connect(&overallTimer_, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("no complete answer within %1 ms").arg(limits_.OverallTimeoutMs)); });
}

THttpJob::~THttpJob()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void THttpJob::Get(QNetworkRequest request)
{
    Start(std::move(request), nullptr);
}

void THttpJob::Post(QNetworkRequest request, const QByteArray &body)
{
    Start(std::move(request), &body);
}

void THttpJob::Start(QNetworkRequest request, const QByteArray *postBody)
{
    if (state_ == TState::Running)
        Abort(QStringLiteral("replaced by a new request"));
    state_ = TState::Running;
    status_ = 0;
    body_.clear();
    contentType_.clear();
    error_.clear();
    received_ = 0;
    total_ = -1;
    offset_ = 0;
    resourceSize_ = -1;
    bodyChecked_ = false;
    url_ = request.url();

    const QString scheme = url_.scheme().toLower();
    if (!url_.isValid() || url_.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        error_ = QStringLiteral("not an http address: %1").arg(url_.toString());
        state_ = TState::Failed;
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(false); }, Qt::QueuedConnection);
        return;
    }
    // Only the plain body: Qt's own decoders are not asked for (its brotli decoder fails badly on
    // trailing bytes), and an answer in an encoding we did not ask for is refused below.
    request.setRawHeader("Accept-Encoding", "identity");
    if (resumeFrom_ >= 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeFrom_) + '-');
    request.setTransferTimeout(limits_.StallTimeoutMs);
    sslError_.clear();
    if (scheme == u"https") {
        if (const auto roots = TrustedRoots()) {
            QSslConfiguration tls = request.sslConfiguration();
            tls.setCaCertificates(*roots);
            request.setSslConfiguration(tls);
        }
    }

    reply_ = postBody ? nam_->post(request, *postBody) : nam_->get(request);
    if (sink_)
        reply_->setReadBufferSize(kSinkReadBuffer); // the network is read as fast as the sink takes it
    connect(reply_, &QNetworkReply::requestSent, &connectTimer_, &QTimer::stop);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &THttpJob::OnMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &THttpJob::OnReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &THttpJob::OnReplyFinished);
    connect(reply_, &QNetworkReply::sslErrors, this, &THttpJob::OnSslErrors);
    connectTimer_.start(limits_.ConnectTimeoutMs);
    if (limits_.OverallTimeoutMs > 0)
        overallTimer_.start(limits_.OverallTimeoutMs);
}

void THttpJob::OnMetaData()
{
    if (!reply_ || state_ != TState::Running)
        return;
    connectTimer_.stop();
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    contentType_ = reply_->header(QNetworkRequest::ContentTypeHeader).toString();
    // Servers send a dozen header lines; thousands are a broken or hostile server, whatever follows.
    // Qt joins the values of a repeated name, so the bytes are counted too.
    const auto pairs = reply_->rawHeaderPairs();
    qint64 headerBytes = 0;
    for (const auto &[name, value] : pairs)
        headerBytes += name.size() + value.size() + 4;
    if (pairs.size() > limits_.MaxHeaderLines || headerBytes > limits_.MaxHeaderBytes) {
        Fail(QStringLiteral("answer with a header of %1 lines and %2 bytes").arg(pairs.size()).arg(headerBytes));
        return;
    }
    // Qt 6.4 drops every field of a header with more than 100 lines and reads on as if there had
    // been none (no length: whatever comes until the connection closes). Servers always send some.
    if (status_ > 0 && pairs.isEmpty()) {
        Fail(QStringLiteral("answer without a readable header (none, or more lines than Qt takes)"));
        return;
    }
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        Fail(QStringLiteral("answer in an unrequested encoding: %1").arg(QString::fromLatin1(encoding.left(40))));
        return;
    }
    if (status_ >= 400) {
        // The error page is not the resource: it is read and dropped (TakeAvailable), never
        // reaches a sink, and the job fails when the answer ends.
        qint64 start, end, total;
        if (status_ == 416 && ParseContentRange(reply_->rawHeader("Content-Range"), &start, &end, &total))
            resourceSize_ = total;
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    total_ = length.isValid() ? length.toLongLong() : -1;
    if (status_ >= 200 && status_ < 300 && !bodyChecked_ && !CheckBodyStart())
        return;
    if (!sink_ && total_ > limits_.MaxBytes)
        Fail(QStringLiteral("document of %1 bytes is larger than %2").arg(total_).arg(limits_.MaxBytes));
}

bool THttpJob::CheckBodyStart()
{
    bodyChecked_ = true;
    const qint64 asked = qMax<qint64>(resumeFrom_, 0);
    if (status_ == 206) {
        qint64 start, end, total;
        if (!ParseContentRange(reply_->rawHeader("Content-Range"), &start, &end, &total) || start < 0) {
            Fail(QStringLiteral("partial answer without a usable Content-Range"));
            return false;
        }
        if (start != asked) {
            // Writing it would put bytes at the wrong place (or twice) in what the sink holds.
            Fail(QStringLiteral("the server answered from byte %1 instead of %2").arg(start).arg(asked));
            return false;
        }
        offset_ = start;
        resourceSize_ = total;
        return true;
    }
    offset_ = 0;
    resourceSize_ = total_;
    if (asked > 0 && sink_) {
        // The server ignored the range and sends the whole resource: what the sink holds goes, so
        // the resource is never appended to its own beginning.
        auto *file = qobject_cast<QFileDevice *>(sink_);
        if (!file || !file->resize(0) || !file->seek(0)) {
            Fail(QStringLiteral("the server ignored the range request and the sink cannot start again"));
            return false;
        }
        emit Restarted();
    }
    return true;
}

bool THttpJob::TakeAvailable()
{
    const qint64 available = reply_->bytesAvailable();
    if (available <= 0)
        return true;
    if (status_ >= 400) {
        reply_->skip(available);
        return true;
    }
    if (sink_) {
        // Through one block that lives as long as the job: no allocation per chunk.
        if (sinkBlock_.isEmpty())
            sinkBlock_.resize(kSinkBlock);
        for (;;) {
            const qint64 n = reply_->read(sinkBlock_.data(), sinkBlock_.size());
            if (n <= 0)
                break;
            if (sink_->write(sinkBlock_.constData(), n) != n) {
                Fail(QStringLiteral("cannot write the download: %1").arg(sink_->errorString()));
                return false;
            }
            received_ += n;
        }
    } else {
        if (body_.size() + available > limits_.MaxBytes) {
            Fail(QStringLiteral("document larger than %1 bytes").arg(limits_.MaxBytes));
            return false;
        }
        body_.append(reply_->read(available));
        received_ = body_.size();
    }
    return true;
}

void THttpJob::OnReadyRead()
{
    if (!reply_ || state_ != TState::Running)
        return;
    connectTimer_.stop();
    if (TakeAvailable())
        emit Progress(received_, total_);
}

void THttpJob::OnReplyFinished()
{
    if (!reply_ || state_ != TState::Running)
        return;
    OnMetaData();
    if (state_ != TState::Running)
        return;
    if (reply_->error() == QNetworkReply::OperationCanceledError) {
        Fail(QStringLiteral("no progress within %1 ms").arg(limits_.StallTimeoutMs));
        return;
    }
    if (reply_->error() == QNetworkReply::SslHandshakeFailedError && !sslError_.isEmpty()) {
        Fail(sslError_);
        return;
    }
    if (reply_->error() != QNetworkReply::NoError && status_ < 400) {
        // What arrived before the failure stays in a sink: a resumed request continues after it.
        if (sink_ && !TakeAvailable())
            return;
        Fail(reply_->errorString());
        return;
    }
    if (status_ <= 0) {
        // Qt ends some malformed answers (a header that never ends, say) without an error.
        Fail(QStringLiteral("no valid HTTP answer"));
        return;
    }
    if (status_ >= 400) {
        Fail(QStringLiteral("HTTP status %1").arg(status_));
        return;
    }
    if (!TakeAvailable())
        return;
    if (total_ >= 0 && received_ < total_) {
        Fail(QStringLiteral("answer cut off after %1 of %2 bytes").arg(received_).arg(total_));
        return;
    }
    state_ = TState::Succeeded;
    Finish();
}

void THttpJob::OnSslErrors(const QList<QSslError> &errors)
{
    // Nothing is ignored: the handshake fails after this. Keep the reason in words a person can act on.
    QStringList reasons;
    for (const QSslError &e : errors)
        reasons << e.errorString();
    sslError_ =
        QStringLiteral("untrusted certificate from %1: %2").arg(url_.host(), reasons.join(QStringLiteral("; ")));
}

void THttpJob::Abort(const QString &reason)
{
    if (state_ == TState::Running)
        Fail(reason, TState::Aborted);
}

void THttpJob::Fail(const QString &reason, TState state)
{
    if (state_ != TState::Running)
        return;
    error_ = reason;
    state_ = state;
    body_.clear();
    Finish();
}

void THttpJob::Finish()
{
    connectTimer_.stop();
    overallTimer_.stop();
    if (reply_) {
        // The reply goes later, outside any of its own signal emissions.
        reply_->disconnect(this);
        if (!reply_->isFinished())
            reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    emit Finished(state_ == TState::Succeeded);
}

QString THttpJob::DecodeByContentType(const QByteArray &body, const QString &contentType)
{
    const qsizetype at = contentType.indexOf(QLatin1StringView("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString name = contentType.mid(at + 8).section(u';', 0, 0).trimmed();
        name.remove(u'"');
        if (QString text; platform::FromCharset(body, name.toLatin1(), &text))
            return text;
    }
    return QString::fromUtf8(body);
}

} // namespace vantor::http
