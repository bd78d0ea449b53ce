#include "catalogue/retrieval.h"

#include "base/settings.h"
#include "base/trace.h"
#include "catalogue/serverinfo.h"
#include "platform/codepage.h"

#include <QBuffer>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <exception>
#include <utility>

namespace vantor {
namespace {
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const QString kGroupLocal = QStringLiteral("本地测试");
} // namespace

TCatalogueRetrieval::TCatalogueRetrieval(TCatalogueContext context, QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent), ctx_(std::move(context))
{
    if (!nam) {
        ownNam_ = std::make_unique<QNetworkAccessManager>();
        nam = ownNam_.get();
    }
    nam_ = nam;
    modJob_ = new http::THttpJob(nam_, this);
    listJob_ = new http::THttpJob(nam_, this);
}

TCatalogueRetrieval::~TCatalogueRetrieval()
{
    modJob_->disconnect(this);
    listJob_->disconnect(this);
    delete modJob_;
    delete listJob_;
}

bool TCatalogueRetrieval::ModListRunning() const
{
    return modJob_->Running();
}

bool TCatalogueRetrieval::SrvListFetchRunning() const
{
    return listJob_->Running();
}

void TCatalogueRetrieval::Show(TMessageType type, const QString &message) const
{
    if (ctx_.Print)
        ctx_.Print(type, message);
}

void TCatalogueRetrieval::CheckServerInfo()
{
    const TServerListAddresses &addresses = ctx_.Addresses;
    if (addresses.Main.isEmpty() || addresses.Main == u"local") {
        // Built-in entries for trying a client on this machine or the local network.
        emit Clearing();
        ctx_.ServerInfo->SetResFolder(QStringLiteral("VantorResource\\"));
        for (const char *host : {"127.0.0.1", "192.168.0.1", "192.168.1.1"}) {
            TServerItem *item = ctx_.ServerInfo->ServerList().Add();
            item->SetGroupName(kGroupLocal);
            item->SetDisplayName(QStringLiteral("本地测试(%1:7000)").arg(QLatin1StringView(host)));
            item->SetHost(QLatin1StringView(host));
            item->SetPort(7000);
            item->SetImageIndex(1);
        }
        LoadSettingsFrom(ctx_.SettingsPath, *ctx_.State);
        emit Loaded();
        emit CatalogueChecked(true);
        return;
    }
    TryAddress(0);
}

QString TCatalogueRetrieval::FetchCause(const http::THttpJob &job)
{
    const int status = job.Status();
    if (status == 404 || status == 410)
        return QStringLiteral("地址不存在 (HTTP %1)").arg(status);
    if (status >= 400)
        return QStringLiteral("服务器出错 (HTTP %1)").arg(status);
    if (status == 0)
        return QStringLiteral("无法访问服务器: %1").arg(job.Error());
    return job.Error();
}

void TCatalogueRetrieval::TryAddress(int index)
{
    if (index == 0)
        causes_.clear();
    const QString address = index == 0   ? ctx_.Addresses.Main
                            : index == 1 ? ctx_.Addresses.Backup1
                                         : ctx_.Addresses.Backup2;
    chainIndex_ = index;
    RequestModList(address);
}

void TCatalogueRetrieval::OnModListDone(int index, bool ok)
{
    if (chainIndex_ != index)
        return;
    if (!ok && !lastCause_.isEmpty() && !causes_.contains(lastCause_))
        causes_ << lastCause_;
    if (!ok) {
        static const char16_t *const kNext[] = {u"获取主服务器列表信息失败,正在尝试获取1号备用列表",
                                                u"获取1号备用服务器列表信息失败,正在尝试获取2号备用列表",
                                                u"无法获取服务器列表..."};
        Show(mtNormal, QString::fromUtf16(kNext[index]));
        if (index < 2) {
            TryAddress(index + 1);
            return;
        }
    }
    chainIndex_ = -1;
    if (ctx_.ServerInfo->Modinfo().ServerLstUrl().isEmpty()) {
        // A document arrived, but it names no server list: a page or file of something else.
        if (ok)
            causes_ << QStringLiteral("返回的不是服务器列表");
        if (causes_.isEmpty())
            causes_ << QStringLiteral("没有服务器列表地址");
        failedStage_ = TFailedStage::ModInfo;
        Show(mtError, QStringLiteral("获取登陆器列表失败... (%1) %2")
                          .arg(causes_.join(QStringLiteral("; ")), ctx_.FailureHint)
                          .trimmed());
        emit CatalogueChecked(false);
        return;
    }
    if (failedStage_ == TFailedStage::ModInfo)
        failedStage_ = TFailedStage::None;
    Show(mtNormal, QStringLiteral("更新登陆器列表完成..."));
    emit CatalogueChecked(true);
}

void TCatalogueRetrieval::RequestModList(const QString &address)
{
    const int index = chainIndex_;
    // A finished attempt reports to the chain (when one runs) and to whoever asked.
    auto done = [this, index](bool ok) {
        emit ModListFinished(ok);
        OnModListDone(index, ok);
    };
    modJob_->disconnect(this);
    lastCause_.clear();
    if (address.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kModListUserAgent));
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    Trace(QStringLiteral("%1 请求 Mod 列表").arg(Now()));
    connect(modJob_, &http::THttpJob::Finished, this, [this, address, done](bool fetched) {
        modJob_->disconnect(this);
        Trace(QStringLiteral("%1 处理 Mod 列表").arg(Now()));
        if (!fetched) {
            Trace(QStringLiteral("%1 %2").arg(address, modJob_->Error()));
            lastCause_ = FetchCause(*modJob_);
            done(false);
            return;
        }
        QByteArray body = modJob_->TakeBody();
        try {
            QBuffer stream(&body);
            stream.open(QIODevice::ReadOnly);
            LoadModInfo(stream);
            Trace(QStringLiteral("%1 读取 Mod 列表").arg(Now()));
        } catch (const std::exception &e) {
            Trace(QStringLiteral("%1 %2").arg(address, QString::fromUtf8(e.what())));
            lastCause_ = QStringLiteral("返回的不是服务器列表");
            done(false);
            return;
        }
        done(true);
    });
    modJob_->SetLimits(ctx_.Limits);
    modJob_->Get(request);
}

void TCatalogueRetrieval::LoadModInfo(QIODevice &stream)
{
    stream.seek(0);
    emit Clearing();
    ctx_.ServerInfo->Clear();
    ctx_.ServerInfo->LoadModInfoFromJSONString(platform::FromAnsi(stream.readAll()));
    const QString url = ctx_.ServerInfo->Modinfo().ServerLstUrl();
    if (!url.isEmpty()) {
        Trace(QStringLiteral("%1 准备下载 Server 列表").arg(Now()));
        DownLoadSrvList(url);
    } else {
        Trace(QStringLiteral("ModeInfo.ServerList: 无效"));
    }
}

QString TCatalogueRetrieval::NormaliseLineBreaks(QString text)
{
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
    listJob_->disconnect(this);
    listJob_->Abort(QStringLiteral("a newer server list is fetched"));
    connect(listJob_, &http::THttpJob::Finished, this, &TCatalogueRetrieval::OnSrvListFetched);
    listJob_->SetLimits(ctx_.Limits);
    listLoaded_ = false;
    if (failedStage_ == TFailedStage::ServerList)
        failedStage_ = TFailedStage::None;
    const int fetch = ++listFetch_;
    // Shown from the event loop, after the caller's own messages, as the worker thread of old did;
    // never after the list has arrived or its failure has been shown, or for a fetch a newer one
    // replaced. Queued before the request starts: the network thread may answer it at once, and
    // the answer's events must come after this one, however long this thread waits to run again.
    QMetaObject::invokeMethod(
        this,
        [this, fetch] {
            if (fetch == listFetch_ && !listLoaded_ && failedStage_ != TFailedStage::ServerList)
                Show(mtNormal, QStringLiteral("开始请求服务器列表信息"));
        },
        Qt::QueuedConnection);
    listJob_->Get(QNetworkRequest(QUrl(Url)));
}

void TCatalogueRetrieval::OnSrvListFetched()
{
    listJob_->disconnect(this);
    QString failure;
    QString cause; // for the player
    if (!listJob_->Ok()) {
        failure = listJob_->Error();
        cause = FetchCause(*listJob_);
    } else {
        try {
            // Each stage lets go of the one before: the body, then the decoded text, are freed
            // before the next copy is made (a document may be 16 MB).
            QString text;
            {
                const QByteArray body = listJob_->TakeBody();
                text = http::THttpJob::DecodeByContentType(body, listJob_->ContentType());
            }
            LoadServerList(NormaliseLineBreaks(std::move(text)));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
            cause = QStringLiteral("返回的不是服务器列表");
        }
    }
    if (!failure.isEmpty()) {
        Trace(QStringLiteral("%1, 原因:%2").arg(QStringLiteral("下载服务器列表信息失败"), failure));
        // Not left at "开始请求服务器列表信息" for good: the player sees that it failed and why.
        failedStage_ = TFailedStage::ServerList;
        Show(mtError,
             QStringLiteral("下载服务器列表信息失败 (%1) %2").arg(cause.isEmpty() ? failure : cause, ctx_.FailureHint).trimmed());
        emit ServerListFinished(false);
        return;
    }
    if (failedStage_ == TFailedStage::ServerList)
        failedStage_ = TFailedStage::None;
    listLoaded_ = true;
    Show(mtNormal, QStringLiteral("服务器列表信息获取完毕"));
    emit ServerListFinished(true);
}

void TCatalogueRetrieval::LoadServerList(QString text)
{
    Trace(QStringLiteral("%1 载入服务器信息-字符串").arg(Now()));
    TServerInfo &info = *ctx_.ServerInfo;
    info.LoadServerListFromJSONString(std::exchange(text, QString())); // the text goes before the tree is filled

    TDisplayValues &display = ctx_.State->Display;
    display.DispFullScreen = info.FullScreen();
    display.DispVBlank = info.VBlank();
    display.Disp3D = info.Do3D();
    if (info.ClassicsUI())
        display.DispNewUI = false;
    if (info.DisplaySize() == ds1024) {
        display.DispWidth = 1024;
        display.DispHeight = 768;
    } else if (info.DisplaySize() == ds800) {
        display.DispWidth = 800;
        display.DispHeight = 600;
    }
    // Stored choices override the catalogue's defaults.
    LoadSettingsFrom(ctx_.SettingsPath, *ctx_.State);
    emit Loaded();
}

} // namespace vantor
