/*
 * Builds the server tree from a catalogue's server list and keeps each server's TSelectedServer in
 * its node's data roles. FillServerTree walks the grouped entries from GroupServers and makes each
 * group node a top-level item with its servers as children. It stops at kMaxTreeNodes, picks the
 * default node and arms the automatic connection in TAppState. The node helpers read and write the
 * two roles, and the presence of a TSelectedServer is what tells a server node from a group node.
 * FollowCatalogue ties a retrieval's Clearing and Loaded signals to emptying and refilling the
 * tree.
 */
#include "gui/servertree.h"

#include "base/trace.h"
#include "catalogue/groupservers.h"
#include "catalogue/retrieval.h"
#include "catalogue/selectedserver.h"
#include "catalogue/serverinfo.h"
#include "gui/treeview.h"

#include <QDateTime>

namespace vantor {
namespace {
// Local time with second precision, used only to stamp the trace lines.
QString Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

// A reachable server writes nothing to kNodeInactiveRole, so its missing data later reads as false
// through toBool.
void SetNodeServer(QTreeWidgetItem *node, const TSelectedServer &server, bool active)
{
    node->setData(0, kNodeServerRole, QVariant::fromValue(server));
    if (!active)
        node->setData(0, kNodeInactiveRole, true);
}

// A null node or a group node yields nullopt, because IsServerNode rejects both before the role is
// read.
std::optional<TSelectedServer> NodeServer(const QTreeWidgetItem *node)
{
    if (!IsServerNode(node))
        return std::nullopt;
    return node->data(0, kNodeServerRole).value<TSelectedServer>();
}

bool IsServerNode(const QTreeWidgetItem *node)
{
    // A group node has no data in the server role, and the invalid QVariant's meta type never
    // equals TSelectedServer's. The null check comes first, so a null node is never dereferenced.
    return node && node->data(0, kNodeServerRole).metaType() == QMetaType::fromType<TSelectedServer>();
}

bool NodeActive(const QTreeWidgetItem *node)
{
    // Only a stored true counts as inactive, so a server node with no inactive data is active.
    return IsServerNode(node) && !node->data(0, kNodeInactiveRole).toBool();
}

void SetNodeActive(QTreeWidgetItem *node)
{
    // Writes false instead of removing the role, and only for a server node that is inactive now,
    // so a second call changes nothing.
    if (IsServerNode(node) && !NodeActive(node))
        node->setData(0, kNodeInactiveRole, false);
}

void FillServerTree(const TServerTreeView &view, const TServerList &servers, TAppState &state)
{
    Trace(QStringLiteral("开始载入游戏官网 %1").arg(Now()));
    if (view.OpenWebPane)
        view.OpenWebPane();
    Trace(QStringLiteral("载入游戏列表-开始 %1").arg(Now()));
    TuTreeView *tree = view.TreeView;
    if (!tree)
        return;

    // The previous painting state is restored at the end, rather than painting being switched on
    // unconditionally.
    const bool updates = tree->updatesEnabled();
    tree->setUpdatesEnabled(false);
    tree->clear();

    const QList<QIcon> &images = view.TreeImages;
    QTreeWidgetItem *defaultNode = nullptr;
    QTreeWidgetItem *groupNode = nullptr;
    QList<QTreeWidgetItem *> topLevel;
    QList<QTreeWidgetItem *> children;
    // Servers gather in `children` and go to the current group in a single addChildren call. This
    // happens when the next header arrives and once more after the loop.
    auto flushChildren = [&] {
        if (groupNode && !children.isEmpty())
            groupNode->addChildren(children);
        children.clear();
    };
    int nodes = 0;
    for (const TServerTreeEntry &entry : GroupServers(servers)) {
        // A group node only with room for one of its servers after it.
        if (nodes + (entry.IsHeader() ? 2 : 1) > kMaxTreeNodes) {
            // With kMaxTreeNodes 20000 and 19999 nodes made, a header needs 2 (20001 > 20000) and
            // stops the loop, while a server needs 1 and still fits.
            Trace(QStringLiteral("载入游戏列表 [Error] more than %1 nodes: the servers after %2 are not shown")
                      .arg(kMaxTreeNodes)
                      .arg(nodes));
            break;
        }
        ++nodes;
        if (entry.IsHeader()) {
            flushChildren();
            // Top-level nodes are only collected here and are added in one call after every group
            // has its children.
            groupNode = new QTreeWidgetItem(QStringList{entry.group});
            if (!images.isEmpty())
                groupNode->setIcon(0, images.first());
            topLevel.append(groupNode);
            continue;
        }
        const TServerItem *server = entry.server;
        // The node's text is the display name followed directly by the state text, with no
        // separator.
        auto *node = new QTreeWidgetItem(QStringList{server->DisplayName() + server->StateText()});
        const TSelectedServer value = SelectedServerOf(*server);
        SetNodeServer(node, value, server->Active());
        const int image = server->ImageIndex();
        // An index outside the image list, such as -1 or 5 with three images, leaves the node
        // without an icon.
        if (image >= 0 && image < images.size())
            node->setIcon(0, images.at(image));
        children.append(node);
        // A stored id of 0 means no id was stored, and the first server node becomes the default.
        // A stored id that matches no node leaves no node current.
        if (state.Server.SelectedServerId != 0) {
            // The last node with the stored id wins; an id that is not a whole number never matches.
            if (value.HasServerId && value.SelectedServerId == state.Server.SelectedServerId)
                defaultNode = node;
        } else if (!defaultNode) {
            defaultNode = node;
        }
    }
    flushChildren();
    tree->addTopLevelItems(topLevel);
    tree->expandAll();
    tree->setUpdatesEnabled(updates);

    // An empty tree leaves the account buttons and AutoConnectPending as they were.
    if (tree->topLevelItemCount() == 0)
        return;
    if (view.EnableAccountButtons)
        view.EnableAccountButtons(false); // connecting to a server enables them again
    if (defaultNode) {
        Trace(QStringLiteral("%1  设置默认服务器  %2").arg(Now()).arg(state.Server.SelectedServerId));
        // The node's group header is scrolled to the top of the view before the node becomes
        // current.
        if (defaultNode->parent())
            tree->scrollToItem(defaultNode->parent(), QAbstractItemView::PositionAtTop);
        tree->setCurrentItem(defaultNode);
    }
    Trace(QStringLiteral("载入游戏列表-完成 %1").arg(Now()));
    // The flag is only ever set here, never cleared, and only when the tree accepts input.
    if (tree->isEnabled())
        state.AutoConnectPending = true;
}

void FollowCatalogue(TCatalogueRetrieval &retrieval, std::function<TServerTreeView()> view, TAppState &state)
{
    // Both connections use the retrieval as context object, so they end when the retrieval is
    // destroyed.
    QObject::connect(&retrieval, &TCatalogueRetrieval::Clearing, &retrieval, [view] {
        // The nodes point at the servers about to be freed.
        if (TuTreeView *tree = view().TreeView; tree && tree->topLevelItemCount() > 0)
            tree->clear();
    });
    // `state` is captured by reference and must outlive the retrieval. `view` is called again on
    // each load to get the window's current controls.
    QObject::connect(&retrieval, &TCatalogueRetrieval::Loaded, &retrieval, [&retrieval, view, &state] {
        FillServerTree(view(), retrieval.Context().ServerInfo->ServerList(), state);
    });
}

} // namespace vantor
