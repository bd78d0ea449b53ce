#pragma once
// Choosing a server in the window: the tree and the server combo box hand the catalogue's server
// to the gate link.
#include "net/gate/serverlink.h"

#include <QPoint>

#include <optional>

class QComboBox;
class QTreeWidgetItem;

namespace vantor {

class TServerItem;
class TuTreeView;

// The link's view of a catalogue server; Tag points back at the item.
net::TServerEntry ServerEntryOf(TServerItem &item);
// The server of a tree node; nullopt for group nodes and nodes without data.
std::optional<net::TServerEntry> ServerEntryOfNode(const QTreeWidgetItem *node);

// Connects to the server of a node (nothing for a null node; a warning for a group node).
void ConnectServerNode(net::TServerLink &link, const QTreeWidgetItem *node);
// Any mouse button on the tree: connects to the server under pos, if there is a node.
void TreeMouseDown(net::TServerLink &link, TuTreeView *tree, QPoint pos);
// The combo box changed: its current item's Qt::UserRole data (quintptr) is the TServerItem.
void ServerComboboxChange(net::TServerLink &link, QComboBox *combo);
// For the link's Activated: marks the catalogue item active.
void ActivateServerEntry(const net::TServerEntry &entry);

} // namespace vantor
