#include "catalogue/retrieval.h"

#include "app/exeinfo.h"
#include "app/settings.h"
#include "app/trace.h"
#include "catalogue/groupservers.h"
#include "catalogue/jsonlenient.h"
#include "catalogue/serverinfo.h"
#include "catalogue/srvlistfetch.h"
#include "platform/codepage.h"
#include "ui/treeview.h"

#include <QBuffer>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <exception>

namespace vantor {
namespace {
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const QString kGroupLocal = QStringLiteral("本地测试");
} // namespace

TServerListAddresses TServerListAddresses::FromRecord(const TExecutableStructure &record)
{
    return {record.ServerListURL, record.ServerListURL2, record.ServerListURL3};
}

TCatalogueRetrieval::TCatalogueRetrieval(TCatalogueContext context, QObject *parent)
    : QObject(parent), ctx_(std::move(context))
{
}

TCatalogueRetrieval::~TCatalogueRetrieval()
{
    for (const QPointer<QThread> &w : workers_) {
        if (!w)
            continue;
        w->disconnect(this);
        w->requestInterruption();
        w->wait();
        delete w.data();
    }
}

bool TCatalogueRetrieval::SrvListFetchRunning() const
{
    for (const QPointer<QThread> &w : workers_)
        if (w && !w->isFinished())
            return true;
    return false;
}

void TCatalogueRetrieval::Show(TMessageType type, const QString &message) const
{
    if (ctx_.Print)
        ctx_.Print(type, message);
}

QString TCatalogueRetrieval::SettingsPath() const
{
    return ctx_.SettingsPath.isEmpty() ? SettingsFileName(AppTitle) : ctx_.SettingsPath;
}

bool TCatalogueRetrieval::CheckServerInfo()
{
    TServerListAddresses addresses;
    if (ctx_.ReadAddresses) {
        addresses = ctx_.ReadAddresses();
    } else {
        TExecutableStructure record;
        ReadExeInfo(record);
        addresses = TServerListAddresses::FromRecord(record);
    }

    if (addresses.Main.isEmpty() || addresses.Main == u"local") {
        // Built-in entries for trying a client on this machine or the local network.
        ctx_.ServerInfo->SetResFolder(QStringLiteral("VantorResource\\"));
        for (const char *host : {"127.0.0.1", "192.168.0.1", "192.168.1.1"}) {
            TServerItem *item = ctx_.ServerInfo->ServerList().Add();
            item->SetGroupName(kGroupLocal);
            item->SetDisplayName(QStringLiteral("本地测试(%1:7000)").arg(QLatin1StringView(host)));
            item->SetHost(QLatin1StringView(host));
            item->SetPort(7000);
            item->SetImageIndex(1);
        }
        LoadSettingsFrom(SettingsPath());
        FillServerTree();
        return true;
    }

    if (!RequestModList(addresses.Main)) {
        Show(mtNormal, QStringLiteral("获取主服务器列表信息失败,正在尝试获取1号备用列表"));
        if (!RequestModList(addresses.Backup1)) {
            Show(mtNormal, QStringLiteral("获取1号备用服务器列表信息失败,正在尝试获取2号备用列表"));
            if (!RequestModList(addresses.Backup2))
                Show(mtNormal, QStringLiteral("无法获取服务器列表..."));
        }
    }
    if (ctx_.ServerInfo->Modinfo().ServerLstUrl().isEmpty()) {
        Show(mtError, QStringLiteral("获取登陆器列表失败..."));
        return false;
    }
    Show(mtNormal, QStringLiteral("更新登陆器列表完成..."));
    return true;
}

bool TCatalogueRetrieval::RequestModList(const QString &address)
{
    if (address.isEmpty())
        return false;
    try {
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(address)};
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kModListUserAgent));
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

        Trace(QStringLiteral("%1 请求 Mod 列表").arg(Now()));
        THttpResult r = HttpGetBlocking(nam, request, ctx_.Limits);
        Trace(QStringLiteral("%1 处理 Mod 列表").arg(Now()));
        if (!r.Ok) {
            Trace(QStringLiteral("%1 %2").arg(address, r.Error));
            return false;
        }
        QBuffer stream(&r.Body);
        stream.open(QIODevice::ReadOnly);
        LoadModInfo(stream);
        Trace(QStringLiteral("%1 读取 Mod 列表").arg(Now()));
        return true;
    } catch (const std::exception &e) {
        Trace(QStringLiteral("%1 %2").arg(address, QString::fromUtf8(e.what())));
        return false;
    }
}

void TCatalogueRetrieval::LoadModInfo(QIODevice &stream)
{
    stream.seek(0);
    // The tree's nodes point at the servers about to be freed.
    if (ctx_.TreeView && ctx_.TreeView->topLevelItemCount() > 0)
        ctx_.TreeView->clear();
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

void TCatalogueRetrieval::DownLoadSrvList(const QString &Url)
{
    Trace(QStringLiteral("DownLoadSrvList %1").arg(Url));
    if (Url.isEmpty())
        return;
    auto *worker = new TSrvListFetch(Url, ctx_.Limits);
    connect(
        worker, &TSrvListFetch::RequestStarted, this,
        [this] { Show(mtNormal, QStringLiteral("开始请求服务器列表信息")); }, Qt::QueuedConnection);
    connect(worker, &TSrvListFetch::Fetched, this, &TCatalogueRetrieval::OnSrvListFetched, Qt::QueuedConnection);
    connect(worker, &TSrvListFetch::Failed, this, &TCatalogueRetrieval::OnSrvListFailed, Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Forget workers that have gone.
    workers_.removeIf([](const QPointer<QThread> &w) { return w.isNull(); });
    workers_.append(worker);
    worker->start();
}

void TCatalogueRetrieval::OnSrvListFetched(const QString &text)
{
    try {
        LoadServerList(text);
    } catch (const std::exception &e) {
        OnSrvListFailed(QString::fromUtf8(e.what()));
        return;
    }
    Show(mtNormal, QStringLiteral("服务器列表信息获取完毕"));
    emit ServerListFinished(true);
}

void TCatalogueRetrieval::OnSrvListFailed(const QString &reason)
{
    Trace(QStringLiteral("%1, 原因:%2").arg(QStringLiteral("下载服务器列表信息失败"), reason));
    emit ServerListFinished(false);
}

void TCatalogueRetrieval::LoadServerList(const QString &text)
{
    Trace(QStringLiteral("%1 载入服务器信息-字符串").arg(Now()));
    TServerInfo &info = *ctx_.ServerInfo;
    info.LoadServerListFromJSONString(text);

    DispFullScreen = info.FullScreen();
    DispVBlank = info.VBlank();
    Disp3D = info.Do3D();
    if (info.ClassicsUI())
        DispNewUI = false;
    if (info.DisplaySize() == ds1024) {
        DispWidth = 1024;
        DispHeight = 768;
    } else if (info.DisplaySize() == ds800) {
        DispWidth = 800;
        DispHeight = 600;
    }
    // Stored choices override the catalogue's defaults.
    LoadSettingsFrom(SettingsPath());
    FillServerTree();
}

void TCatalogueRetrieval::FillServerTree()
{
    Trace(QStringLiteral("开始载入游戏官网 %1").arg(Now()));
    if (ctx_.OpenWebPane)
        ctx_.OpenWebPane();
    Trace(QStringLiteral("载入游戏列表-开始 %1").arg(Now()));
    TuTreeView *tree = ctx_.TreeView;
    if (!tree)
        return;

    const bool updates = tree->updatesEnabled();
    tree->setUpdatesEnabled(false);
    tree->clear();

    const QList<QIcon> &images = ctx_.TreeImages;
    QTreeWidgetItem *defaultNode = nullptr;
    QTreeWidgetItem *groupNode = nullptr;
    QList<QTreeWidgetItem *> topLevel;
    QList<QTreeWidgetItem *> children;
    auto flushChildren = [&] {
        if (groupNode && !children.isEmpty())
            groupNode->addChildren(children);
        children.clear();
    };
    for (const TServerTreeEntry &entry : GroupServers(ctx_.ServerInfo->ServerList())) {
        if (entry.IsHeader()) {
            flushChildren();
            groupNode = new QTreeWidgetItem(QStringList{entry.group});
            TuTreeView::SetNodeData(groupNode, nullptr);
            if (!images.isEmpty())
                groupNode->setIcon(0, images.first());
            topLevel.append(groupNode);
            continue;
        }
        TServerItem *server = entry.server;
        auto *node = new QTreeWidgetItem(QStringList{server->DisplayName() + server->StateText()});
        TuTreeView::SetNodeData(node, server);
        const int image = server->ImageIndex();
        if (image >= 0 && image < images.size())
            node->setIcon(0, images.at(image));
        children.append(node);
        if (SelectedServerId != 0) {
            // The last node with the stored id wins; an id that is not a whole number never matches.
            if (json::ParseDecimalInt(server->Srvid()) == SelectedServerId)
                defaultNode = node;
        } else if (!defaultNode) {
            defaultNode = node;
        }
    }
    flushChildren();
    tree->addTopLevelItems(topLevel);
    tree->expandAll();
    tree->setUpdatesEnabled(updates);

    if (tree->topLevelItemCount() == 0)
        return;
    if (ctx_.EnableAccountButtons)
        ctx_.EnableAccountButtons(false); // connecting to a server enables them again
    if (defaultNode) {
        Trace(QStringLiteral("%1  设置默认服务器  %2").arg(Now()).arg(SelectedServerId));
        if (defaultNode->parent())
            tree->scrollToItem(defaultNode->parent(), QAbstractItemView::PositionAtTop);
        tree->setCurrentItem(defaultNode);
    }
    Trace(QStringLiteral("载入游戏列表-完成 %1").arg(Now()));
    if (tree->isEnabled())
        AutoConnectPending = true;
}

} // namespace vantor
