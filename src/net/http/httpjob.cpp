#include "net/http/httpjob.h"

#include <QIODevice>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

namespace vantor::http {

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

    reply_ = postBody ? nam_->post(request, *postBody) : nam_->get(request);
    connect(reply_, &QNetworkReply::requestSent, &connectTimer_, &QTimer::stop);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &THttpJob::OnMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &THttpJob::OnReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &THttpJob::OnReplyFinished);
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
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    total_ = length.isValid() ? length.toLongLong() : -1;
    if (!sink_ && total_ > limits_.MaxBytes)
        Fail(QStringLiteral("document of %1 bytes is larger than %2").arg(total_).arg(limits_.MaxBytes));
}

bool THttpJob::TakeAvailable()
{
    const qint64 available = reply_->bytesAvailable();
    if (available <= 0)
        return true;
    if (sink_) {
        const QByteArray chunk = reply_->read(available);
        if (sink_->write(chunk) != chunk.size()) {
            Fail(QStringLiteral("cannot write the download: %1").arg(sink_->errorString()));
            return false;
        }
        received_ += chunk.size();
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
    if (reply_->error() != QNetworkReply::NoError && status_ < 400) {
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
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace vantor::http
