#pragma once
// Filling the server tree from the catalogue, with the default selection.
#include "base/values.h"

#include <QIcon>
#include <QList>

#include <functional>
#include <optional>

class QTreeWidgetItem;

namespace vantor {

class TServerList;
class TuTreeView;
class TCatalogueRetrieval;

// Nodes the tree shows at most, group nodes included. A tree node costs more memory than the
// catalogue's entry it shows, and no one picks a server from tens of thousands; the servers past
// the bound stay in the catalogue but get no node (a document error is traced).
inline constexpr int kMaxTreeNodes = 20000;

// What a server node carries: its server as a value, and whether it is drawn as reachable. Group
// nodes carry neither. Servers are reachable unless marked otherwise, so only the exception costs a
// role in each node.
inline constexpr int kNodeServerRole = Qt::UserRole;
inline constexpr int kNodeInactiveRole = Qt::UserRole + 1;
void SetNodeServer(QTreeWidgetItem *node, const TSelectedServer &server, bool active);
std::optional<TSelectedServer> NodeServer(const QTreeWidgetItem *node);
bool IsServerNode(const QTreeWidgetItem *node);
bool NodeActive(const QTreeWidgetItem *node);
// A connection to the node's server starts: it is drawn as reachable from now on.
void SetNodeActive(QTreeWidgetItem *node);

// The window's side of the tree: every member may be empty.
struct TServerTreeView {
    TuTreeView *TreeView = nullptr;
    QList<QIcon> TreeImages; // the tree's image list
    // Set only when the main window has a web pane: navigates it to its configured address.
    std::function<void()> OpenWebPane;
    std::function<void(bool)> EnableAccountButtons;
};

// Opens the web pane, then rebuilds the tree: group nodes with their servers in tree order, the
// last node of `state.Server.SelectedServerId` (else the first server) made current. A filled, enabled
// tree sets `state.AutoConnectPending`. At most kMaxTreeNodes nodes.
void FillServerTree(const TServerTreeView &view, const TServerList &servers, TAppState &state);

// Keeps a tree in step with a retrieval: cleared before the catalogue is, filled when it is loaded.
// `view` is asked anew each time (the window's controls may come and go).
void FollowCatalogue(TCatalogueRetrieval &retrieval, std::function<TServerTreeView()> view, TAppState &state);

} // namespace vantor
