#include "net/http/httpjob.h"

#include "base/trace.h"
#include "platform/codepage.h"

#include <QFileDevice>
#include <QIODevice>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <optional>

namespace vantor::http {
namespace {

// The trusted roots of https requests: the system's, plus the file named by kTrustVariable. Read
// again whenever the variable names another file (tests switch it at run time). Setting the list
// explicitly turns off Qt's on-demand loading of system roots, so those are part of the list.
// The list read is kept with the network manager whose requests it serves (it lives on that
// manager's thread, as do its jobs), so it goes when the manager goes.
class TTrustCache : public QObject {
public:
    static constexpr char kName[] = "vantor-trusted-roots";
    explicit TTrustCache(QObject *owner) : QObject(owner) { setObjectName(QLatin1String(kName)); }

    std::optional<QList<QSslCertificate>> Roots()
    {
        const QString path = qEnvironmentVariable(kTrustVariable);
        if (path != FLoadedFrom || (!path.isEmpty() && !FRoots)) {
            FLoadedFrom = path;
            FRoots.reset();
            if (!path.isEmpty()) {
                const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
                if (extra.isEmpty())
                    Trace(QStringLiteral("%1 names no readable certificate: %2")
                              .arg(QLatin1String(kTrustVariable), path));
                else
                    FRoots = QSslConfiguration::systemCaCertificates() + extra;
            }
        }
        return FRoots;
    }

private:
    QString FLoadedFrom;
    std::optional<QList<QSslCertificate>> FRoots;
};

std::optional<QList<QSslCertificate>> TrustedRoots(QNetworkAccessManager *nam)
{
    auto *cache = nam->findChild<TTrustCache *>(QLatin1String(TTrustCache::kName), Qt::FindDirectChildrenOnly);
    if (!cache)
        cache = new TTrustCache(nam);
    return cache->Roots();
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

THttpJob::THttpJob(QNetworkAccessManager *nam, QObject *parent) : TLongWork(parent), FNam(nam)
{
    FConnectTimer.setSingleShot(true);
    FOverallTimer.setSingleShot(true);
    connect(&FConnectTimer, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("no connection within %1 ms").arg(FLimits.ConnectTimeoutMs)); });
    connect(&FOverallTimer, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("no complete answer within %1 ms").arg(FLimits.OverallTimeoutMs)); });
}

THttpJob::~THttpJob()
{
    DropReply();
}

void THttpJob::SetGet(QNetworkRequest request)
{
    FRequest = std::move(request);
    FPost = false;
    FPostBody.clear();
}

void THttpJob::SetPost(QNetworkRequest request, const QByteArray &body)
{
    FRequest = std::move(request);
    FPost = true;
    FPostBody = body;
}

void THttpJob::Get(QNetworkRequest request)
{
    Abort(QStringLiteral("replaced by a new request"));
    SetGet(std::move(request));
    Start();
}

void THttpJob::Post(QNetworkRequest request, const QByteArray &body)
{
    Abort(QStringLiteral("replaced by a new request"));
    SetPost(std::move(request), body);
    Start();
}

void THttpJob::Run()
{
    FStatus = 0;
    FBody.clear();
    FContentType.clear();
    FReceived = 0;
    FLength = -1;
    FOffset = 0;
    FResourceSize = -1;
    FBodyChecked = false;
    FSslError.clear();
    const QUrl url = FRequest.url();
    SetStatusText(url.toString(QUrl::RemoveUserInfo));

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        FinishLater(TWorkResult::Failure(QStringLiteral("not an http address: %1").arg(url.toString())));
        return;
    }
    QNetworkRequest request = FRequest;
    // Only the plain body: Qt's own decoders are not asked for (its brotli decoder fails badly on
    // trailing bytes), and an answer in an encoding we did not ask for is refused below.
    request.setRawHeader("Accept-Encoding", "identity");
    if (FResumeFrom >= 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(FResumeFrom) + '-');
    request.setTransferTimeout(FLimits.StallTimeoutMs);
    if (scheme == u"https") {
        if (const auto roots = TrustedRoots(FNam)) {
            QSslConfiguration tls = request.sslConfiguration();
            tls.setCaCertificates(*roots);
            request.setSslConfiguration(tls);
        }
    }

    FReply = FPost ? FNam->post(request, FPostBody) : FNam->get(request);
    if (FSink)
        FReply->setReadBufferSize(kSinkReadBuffer); // the network is read as fast as the sink takes it
    connect(FReply, &QNetworkReply::requestSent, &FConnectTimer, &QTimer::stop);
    connect(FReply, &QNetworkReply::metaDataChanged, this, &THttpJob::OnMetaData);
    connect(FReply, &QNetworkReply::readyRead, this, &THttpJob::OnReadyRead);
    connect(FReply, &QNetworkReply::finished, this, &THttpJob::OnReplyFinished);
    connect(FReply, &QNetworkReply::sslErrors, this, &THttpJob::OnSslErrors);
    FConnectTimer.start(FLimits.ConnectTimeoutMs);
    if (FLimits.OverallTimeoutMs > 0)
        FOverallTimer.start(FLimits.OverallTimeoutMs);
}

void THttpJob::OnMetaData()
{
    if (!FReply || !IsRunning())
        return;
    FConnectTimer.stop();
    FStatus = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    FContentType = FReply->header(QNetworkRequest::ContentTypeHeader).toString();
    // Servers send a dozen header lines; thousands are a broken or hostile server, whatever follows.
    // Qt joins the values of a repeated name, so the bytes are counted too.
    const auto pairs = FReply->rawHeaderPairs();
    qint64 headerBytes = 0;
    for (const auto &[name, value] : pairs)
        headerBytes += name.size() + value.size() + 4;
    if (pairs.size() > FLimits.MaxHeaderLines || headerBytes > FLimits.MaxHeaderBytes) {
        Fail(QStringLiteral("answer with a header of %1 lines and %2 bytes").arg(pairs.size()).arg(headerBytes));
        return;
    }
    // Qt 6.4 drops every field of a header with more than 100 lines and reads on as if there had
    // been none (no length: whatever comes until the connection closes). Servers always send some.
    if (FStatus > 0 && pairs.isEmpty()) {
        Fail(QStringLiteral("answer without a readable header (none, or more lines than Qt takes)"));
        return;
    }
    const QByteArray encoding = FReply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        Fail(QStringLiteral("answer in an unrequested encoding: %1").arg(QString::fromLatin1(encoding.left(40))));
        return;
    }
    if (FStatus >= 400) {
        // The error page is not the resource: it is read and dropped (TakeAvailable), never
        // reaches a sink, and the job fails when the answer ends.
        qint64 start, end, total;
        if (FStatus == 416 && ParseContentRange(FReply->rawHeader("Content-Range"), &start, &end, &total))
            FResourceSize = total;
        return;
    }
    const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
    FLength = length.isValid() ? length.toLongLong() : -1;
    SetProgress(FReceived, FLength);
    if (FStatus >= 200 && FStatus < 300 && !FBodyChecked && !CheckBodyStart())
        return;
    if (!FSink && FLength > FLimits.MaxBytes)
        Fail(QStringLiteral("document of %1 bytes is larger than %2").arg(FLength).arg(FLimits.MaxBytes));
}

bool THttpJob::CheckBodyStart()
{
    FBodyChecked = true;
    const qint64 asked = qMax<qint64>(FResumeFrom, 0);
    if (FStatus == 206) {
        qint64 start, end, total;
        if (!ParseContentRange(FReply->rawHeader("Content-Range"), &start, &end, &total) || start < 0) {
            Fail(QStringLiteral("partial answer without a usable Content-Range"));
            return false;
        }
        if (start != asked) {
            // Writing it would put bytes at the wrong place (or twice) in what the sink holds.
            Fail(QStringLiteral("the server answered from byte %1 instead of %2").arg(start).arg(asked));
            return false;
        }
        FOffset = start;
        FResourceSize = total;
        return true;
    }
    FOffset = 0;
    FResourceSize = FLength;
    if (asked > 0 && FSink) {
        // The server ignored the range and sends the whole resource: what the sink holds goes, so
        // the resource is never appended to its own beginning.
        auto *file = qobject_cast<QFileDevice *>(FSink);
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
    const qint64 available = FReply->bytesAvailable();
    if (available <= 0)
        return true;
    if (FStatus >= 400) {
        FReply->skip(available);
        return true;
    }
    if (FSink) {
        // Through one block that lives as long as the job: no allocation per chunk.
        if (FSinkBlock.isEmpty())
            FSinkBlock.resize(kSinkBlock);
        for (;;) {
            const qint64 n = FReply->read(FSinkBlock.data(), FSinkBlock.size());
            if (n <= 0)
                break;
            if (FSink->write(FSinkBlock.constData(), n) != n) {
                Fail(QStringLiteral("cannot write the download: %1").arg(FSink->errorString()));
                return false;
            }
            FReceived += n;
        }
    } else {
        if (FBody.size() + available > FLimits.MaxBytes) {
            Fail(QStringLiteral("document larger than %1 bytes").arg(FLimits.MaxBytes));
            return false;
        }
        FBody.append(FReply->read(available));
        FReceived = FBody.size();
    }
    return true;
}

void THttpJob::OnReadyRead()
{
    if (!FReply || !IsRunning())
        return;
    FConnectTimer.stop();
    if (TakeAvailable())
        SetProgress(FReceived, FLength);
}

void THttpJob::OnReplyFinished()
{
    if (!FReply || !IsRunning())
        return;
    OnMetaData();
    if (!IsRunning())
        return;
    if (FReply->error() == QNetworkReply::OperationCanceledError) {
        Fail(QStringLiteral("no progress within %1 ms").arg(FLimits.StallTimeoutMs));
        return;
    }
    if (FReply->error() == QNetworkReply::SslHandshakeFailedError && !FSslError.isEmpty()) {
        Fail(FSslError);
        return;
    }
    if (FReply->error() != QNetworkReply::NoError && FStatus < 400) {
        // What arrived before the failure stays in a sink: a resumed request continues after it.
        if (FSink && !TakeAvailable())
            return;
        Fail(FReply->errorString());
        return;
    }
    if (FStatus <= 0) {
        // Qt ends some malformed answers (a header that never ends, say) without an error.
        Fail(QStringLiteral("no valid HTTP answer"));
        return;
    }
    if (FStatus >= 400) {
        Fail(QStringLiteral("HTTP status %1").arg(FStatus));
        return;
    }
    if (!TakeAvailable())
        return;
    if (FLength >= 0 && FReceived < FLength) {
        Fail(QStringLiteral("answer cut off after %1 of %2 bytes").arg(FReceived).arg(FLength));
        return;
    }
    SetProgress(FReceived, FLength);
    Succeed();
}

void THttpJob::OnSslErrors(const QList<QSslError> &errors)
{
    // Nothing is ignored: the handshake fails after this. Keep the reason in words a person can act on.
    QStringList reasons;
    for (const QSslError &e : errors)
        reasons << e.errorString();
    FSslError = QStringLiteral("untrusted certificate from %1: %2")
                    .arg(FRequest.url().host(), reasons.join(QStringLiteral("; ")));
}

void THttpJob::StopWork()
{
    // An aborted request keeps no body: what arrived is no whole document.
    FBody.clear();
    DropReply();
}

void THttpJob::Fail(const QString &reason)
{
    if (!IsRunning())
        return;
    FBody.clear();
    DropReply();
    Finish(TWorkResult::Failure(reason));
}

void THttpJob::Succeed()
{
    DropReply();
    Finish(TWorkResult::Success());
}

void THttpJob::DropReply()
{
    FConnectTimer.stop();
    FOverallTimer.stop();
    if (FReply) {
        // The reply goes later, outside any of its own signal emissions.
        FReply->disconnect(this);
        if (!FReply->isFinished())
            FReply->abort();
        FReply->deleteLater();
        FReply = nullptr;
    }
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
