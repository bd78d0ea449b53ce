/*
 * Drives the catalogue fetch on the owner's thread. CheckServerInfo either adds three built-in
 * local servers at once or starts a chain that tries the mod info at the main address, then the
 * first backup, then the second. Each attempt goes through RequestModList, whose Finished handler
 * passes the body to LoadModInfo; that clears the catalogue and, when the mod info names a server
 * list, starts DownLoadSrvList, whose answer OnSrvListFetched decodes and loads. OnModListDone
 * collects each failed attempt's cause in FCauses and reports the chain's outcome, and FChainIndex
 * ties each answer to the attempt that asked for it. FFailedStage records which stage failed last
 * and is cleared again on retry or success.
 */
#include "catalogue/retrieval.h"

#include "base/trace.h"
#include "catalogue/serverinfo.h"
#include "platform/codepage.h"

#include <QBuffer>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <utility>

namespace vantor {
namespace {
// Local time to the second, used as the prefix of trace lines.
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Group name under which the built-in local-test servers are listed.
const QString kGroupLocal = QStringLiteral("本地测试");
} // namespace

// Without a manager from the caller, one is created and owned through FOwnNam. FNam then points at
// whichever manager is used, and both jobs share it.
TCatalogueRetrieval::TCatalogueRetrieval(TCatalogueContext context, QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent), FContext(std::move(context))
{
    if (!nam) {
        FOwnNam = std::make_unique<QNetworkAccessManager>();
        nam = FOwnNam.get();
    }
    FNam = nam;
    FModJob = new http::THttpJob(FNam, this);
    FListJob = new http::THttpJob(FNam, this);
}

// Disconnecting first means no handler of this object runs while the jobs are torn down. Deleting
// the jobs here ends them before FOwnNam's manager is destroyed with the members.
TCatalogueRetrieval::~TCatalogueRetrieval()
{
    FModJob->disconnect(this);
    FListJob->disconnect(this);
    delete FModJob;
    delete FListJob;
}

bool TCatalogueRetrieval::ModListRunning() const
{
    return FModJob->IsRunning();
}

bool TCatalogueRetrieval::SrvListFetchRunning() const
{
    return FListJob->IsRunning();
}

// Messages reach the status line only when the owner supplied Print; otherwise they are dropped.
void TCatalogueRetrieval::Show(TMessageType type, const QString &message) const
{
    if (FContext.Print)
        FContext.Print(type, message);
}

void TCatalogueRetrieval::CheckServerInfo()
{
    const TServerListAddresses &addresses = FContext.Addresses;
    // An empty main address or the literal "local" takes the offline branch; any other value
    // starts the address chain at index 0.
    if (addresses.Main.isEmpty() || addresses.Main == u"local") {
        // Built-in entries for trying a client on this machine or the local network.
        emit Clearing();
        FContext.ServerInfo->SetResFolder(QStringLiteral("VantorResource\\"));
        // These are three servers, one per host, all on port 7000. The catalogue itself is not
        // cleared here, so they are appended to whatever it already holds.
        for (const char *host : {"127.0.0.1", "192.168.0.1", "192.168.1.1"}) {
            TServerItem *item = FContext.ServerInfo->ServerList().Add();
            item->SetGroupName(kGroupLocal);
            item->SetDisplayName(QStringLiteral("本地测试(%1:7000)").arg(QLatin1StringView(host)));
            item->SetHost(QLatin1StringView(host));
            item->SetPort(7000);
            item->SetImageIndex(1);
        }
        // Here Loaded and CatalogueChecked(true) are emitted synchronously, inside
        // CheckServerInfo, unlike on the network branch.
        emit Loaded();
        emit CatalogueChecked(true);
        return;
    }
    TryAddress(0);
}

// The order of the tests matters: 404 and 410 are caught before the general 400-and-up case.
// Status 0 means no HTTP answer at all, so the transport reason is wrapped. Any other status, such
// as 200 with a body that failed, falls through to the job's own reason.
QString TCatalogueRetrieval::FetchCause(const http::THttpJob &job)
{
    const int status = job.Status();
    if (status == 404 || status == 410)
        return QStringLiteral("地址不存在 (HTTP %1)").arg(status);
    if (status >= 400)
        return QStringLiteral("服务器出错 (HTTP %1)").arg(status);
    if (status == 0)
        return QStringLiteral("无法访问服务器: %1").arg(job.Result().Reason);
    return job.Result().Reason;
}

void TCatalogueRetrieval::TryAddress(int index)
{
    // A new chain starts with an empty cause list; later indices append to it.
    if (index == 0)
        FCauses.clear();
    // Index 0 maps to the main address, 1 to the first backup, and anything else to the second
    // backup.
    const QString address = index == 0   ? FContext.Addresses.Main
                            : index == 1 ? FContext.Addresses.Backup1
                                         : FContext.Addresses.Backup2;
    // This is set before the request, so that RequestModList captures this index in its callback.
    FChainIndex = index;
    RequestModList(address);
}

void TCatalogueRetrieval::OnModListDone(int index, bool ok)
{
    // An answer whose captured index no longer equals FChainIndex belongs to a superseded attempt
    // and is dropped, although ModListFinished was still emitted for it.
    if (FChainIndex != index)
        return;
    // Each cause is recorded once, so addresses that fail with identical causes give a single
    // entry.
    if (!ok && !FLastCause.isEmpty() && !FCauses.contains(FLastCause))
        FCauses << FLastCause;
    if (!ok) {
        static const char16_t *const kNext[] = {u"获取主服务器列表信息失败,正在尝试获取1号备用列表",
                                                u"获取1号备用服务器列表信息失败,正在尝试获取2号备用列表",
                                                u"无法获取服务器列表..."};
        Show(mtNormal, QString::fromUtf16(kNext[index]));
        // Only indices 0 and 1 move on; a failure at index 2 falls through to the final report.
        if (index < 2) {
            TryAddress(index + 1);
            return;
        }
    }
    FChainIndex = -1;
    // Success is judged by the catalogue holding a server-list address, not by ok alone. An ok
    // load that names none still fails. A failed chain still succeeds if an earlier load left an
    // address, because Clear keeps the mod info.
    if (FContext.ServerInfo->Modinfo().ServerLstUrl().isEmpty()) {
        // A document arrived, but it names no server list: a page or file of something else.
        if (ok)
            FCauses << QStringLiteral("返回的不是服务器列表");
        // When no cause was recorded, for example because every address was empty and so no
        // FLastCause was set, a generic cause is shown.
        if (FCauses.isEmpty())
            FCauses << QStringLiteral("没有服务器列表地址");
        FFailedStage = TFailedStage::ModInfo;
        // trimmed drops the trailing blank when FailureHint is empty.
        Show(mtError, QStringLiteral("获取登陆器列表失败... (%1) %2")
                          .arg(FCauses.join(QStringLiteral("; ")), FContext.FailureHint)
                          .trimmed());
        emit CatalogueChecked(false);
        return;
    }
    // Only the ModInfo mark is cleared here; a ServerList mark belongs to the list fetch.
    if (FFailedStage == TFailedStage::ModInfo)
        FFailedStage = TFailedStage::None;
    Show(mtNormal, QStringLiteral("更新登陆器列表完成..."));
    emit CatalogueChecked(true);
}

void TCatalogueRetrieval::RequestModList(const QString &address)
{
    // The index is captured now because FChainIndex may change before the answer arrives.
    const int index = FChainIndex;
    // A finished attempt reports to the chain (when one runs) and to whoever asked.
    auto done = [this, index](bool ok) {
        emit ModListFinished(ok);
        OnModListDone(index, ok);
    };
    // Any earlier attempt's handler is dropped, so only this attempt's answer is handled.
    FModJob->disconnect(this);
    FLastCause.clear();
    // An empty address fails without a request. done is queued so that, as for a real fetch, the
    // signals arrive after this call returns and not inside TryAddress.
    if (address.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // Caching is defeated both by headers to intermediaries and by Qt's own cache attributes, so
    // every attempt fetches a fresh document.
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kModListUserAgent));
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    Trace(QStringLiteral("%1 请求 Mod 列表").arg(Now()));
    connect(FModJob, &http::THttpJob::Finished, this, [this, address, done](const TWorkResult &fetched) {
        // The handler disconnects itself first, so it runs once per request.
        FModJob->disconnect(this);
        Trace(QStringLiteral("%1 处理 Mod 列表").arg(Now()));
        if (!fetched.Ok()) {
            Trace(QStringLiteral("%1 %2").arg(address, fetched.Reason));
            // FLastCause is set before done, so OnModListDone can add it to the chain's causes.
            FLastCause = FetchCause(*FModJob);
            done(false);
            return;
        }
        // The body is moved out of the job and read through an in-memory device, because
        // LoadModInfo takes a QIODevice.
        QByteArray body = FModJob->TakeBody();
        QBuffer stream(&body);
        stream.open(QIODevice::ReadOnly);
        if (const TDocumentResult loaded = LoadModInfo(stream); !loaded.Ok()) {
            Trace(QStringLiteral("%1 %2").arg(address, loaded.Reason));
            // A refused document gets a fixed cause for the player; the parser's reason goes only
            // to the trace.
            FLastCause = QStringLiteral("返回的不是服务器列表");
            done(false);
            return;
        }
        Trace(QStringLiteral("%1 读取 Mod 列表").arg(Now()));
        done(true);
    });
    FModJob->SetLimits(FContext.Limits);
    FModJob->Get(request);
}

TDocumentResult TCatalogueRetrieval::LoadModInfo(QIODevice &stream)
{
    // Rewinding means a stream the caller has already read is loaded from its start.
    stream.seek(0);
    // Clearing is emitted before Clear, so views holding pointers into the server list let go
    // first.
    emit Clearing();
    FContext.ServerInfo->Clear();
    // The bytes are decoded with the ANSI code page, not as UTF-8.
    if (TDocumentResult loaded = FContext.ServerInfo->LoadModInfoFromJSONString(platform::FromAnsi(stream.readAll()));
        !loaded.Ok())
        return loaded;
    const QString url = FContext.ServerInfo->Modinfo().ServerLstUrl();
    if (!url.isEmpty()) {
        Trace(QStringLiteral("%1 准备下载 Server 列表").arg(Now()));
        DownLoadSrvList(url);
    } else {
        Trace(QStringLiteral("ModeInfo.ServerList: 无效"));
    }
    return TDocumentResult::Taken();
}

QString TCatalogueRetrieval::NormaliseLineBreaks(QString text)
{
    // CRLF is replaced first, so it becomes a single \n rather than two; a lone CR then becomes
    // \n. For example, "a\r\nb\rc" gives "a\nb\nc\n", and empty text stays empty.
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(u'\r', u'\n');
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text.append(u'\n');
    return text;
}

void TCatalogueRetrieval::DownLoadSrvList(const QString &Url)
{
    Trace(QStringLiteral("DownLoadSrvList %1").arg(Url));
    if (Url.isEmpty())
        return;
    // A new fetch abandons any running one. Its handler is disconnected before Abort, so the
    // aborted job reports nothing here.
    FListJob->disconnect(this);
    FListJob->Abort(QStringLiteral("a newer server list is fetched"));
    connect(FListJob, &http::THttpJob::Finished, this, &TCatalogueRetrieval::OnSrvListFetched);
    FListJob->SetLimits(FContext.Limits);
    // FListLoaded and the ServerList mark are reset so that the queued start message below judges
    // this fetch.
    FListLoaded = false;
    if (FFailedStage == TFailedStage::ServerList)
        FFailedStage = TFailedStage::None;
    // This numbers the fetch; the queued message compares against it, so only the newest fetch can
    // show it.
    const int fetch = ++FListFetch;
    // Shown from the event loop, after the caller's own messages, as the worker thread of old did;
    // never after the list has arrived or its failure has been shown, or for a fetch a newer one
    // replaced. Queued before the request starts: the network thread may answer it at once, and
    // the answer's events must come after this one, however long this thread waits to run again.
    QMetaObject::invokeMethod(
        this,
        [this, fetch] {
            if (fetch == FListFetch && !FListLoaded && FFailedStage != TFailedStage::ServerList)
                Show(mtNormal, QStringLiteral("开始请求服务器列表信息"));
        },
        Qt::QueuedConnection);
    FListJob->Get(QNetworkRequest(QUrl(Url)));
}

void TCatalogueRetrieval::OnSrvListFetched()
{
    // This runs once per fetch. failure holds the reason for the trace and cause the text for the
    // player; a non-empty failure decides the outcome.
    FListJob->disconnect(this);
    QString failure;
    QString cause; // for the player
    if (!FListJob->Ok()) {
        failure = FListJob->Result().Reason;
        cause = FetchCause(*FListJob);
    } else {
        // Each stage lets go of the one before: the body, then the decoded text, are freed
        // before the next copy is made (a document may be 16 MB).
        QString text;
        {
            const QByteArray body = FListJob->TakeBody();
            // The charset is taken from the Content-Type header, through the job's decoder.
            text = http::THttpJob::DecodeByContentType(body, FListJob->ContentType());
        }
        // Line breaks are normalised before parsing. For a refused document, the parser's reason
        // becomes failure while the player sees the fixed cause.
        if (const TDocumentResult loaded = LoadServerList(NormaliseLineBreaks(std::move(text))); !loaded.Ok()) {
            failure = loaded.Reason;
            cause = QStringLiteral("返回的不是服务器列表");
        }
    }
    if (!failure.isEmpty()) {
        Trace(QStringLiteral("%1, 原因:%2").arg(QStringLiteral("下载服务器列表信息失败"), failure));
        // Not left at "开始请求服务器列表信息" for good: the player sees that it failed and why.
        FFailedStage = TFailedStage::ServerList;
        // The message falls back to the trace reason when FetchCause gives nothing.
        Show(mtError, QStringLiteral("下载服务器列表信息失败 (%1) %2")
                          .arg(cause.isEmpty() ? failure : cause, FContext.FailureHint)
                          .trimmed());
        emit ServerListFinished(false);
        return;
    }
    if (FFailedStage == TFailedStage::ServerList)
        FFailedStage = TFailedStage::None;
    // The list is marked loaded before Show, so a start message for this fetch that is still
    // queued is suppressed.
    FListLoaded = true;
    Show(mtNormal, QStringLiteral("服务器列表信息获取完毕"));
    emit ServerListFinished(true);
}

TDocumentResult TCatalogueRetrieval::LoadServerList(QString text)
{
    Trace(QStringLiteral("%1 载入服务器信息-字符串").arg(Now()));
    TServerInfo &info = *FContext.ServerInfo;
    // The text goes before the tree is filled.
    if (TDocumentResult loaded = info.LoadServerListFromJSONString(std::exchange(text, QString())); !loaded.Ok())
        return loaded;
    emit DisplayDefaultsLoaded(info.DisplayDefaults());
    emit Loaded();
    return TDocumentResult::Taken();
}

} // namespace vantor
