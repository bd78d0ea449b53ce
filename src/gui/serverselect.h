#pragma once
// Choosing a server in the window. The tree's nodes and the server combo box carry their servers
// as TSelectedServer values; a choice goes to the gate link as host, port and key, and once the
// link has the address the chosen server comes back out for the owner to keep.
#include "base/values.h"
#include "net/gate/serverlink.h"

#include <QObject>
#include <QPoint>

#include <optional>

class QComboBox;
class QTreeWidgetItem;

namespace vantor {

class TuTreeView;

class TServerSelect : public QObject {
    Q_OBJECT
public:
    // The link outlives this object (make it the link's child).
    explicit TServerSelect(net::TServerLink &link, QObject *parent = nullptr);

    // Connects to the server of a node (nothing for a null node; a warning for a group node). Also
    // the first automatic connection.
    net::TSelectOutcome ConnectServerNode(QTreeWidgetItem *node);
    // Any mouse button on the tree: connects to the server under pos, if there is a node.
    void TreeMouseDown(TuTreeView *tree, QPoint pos);
    // The combo box changed: its current item's Qt::UserRole data is the TSelectedServer. Nothing
    // happens while the start-up checks run (`atCheckVer`).
    void ServerComboboxChange(QComboBox *combo, bool atCheckVer);

signals:
    // The chosen server with the address its connection goes to (TSelectedServer::Take keeps it).
    // A server whose host did not resolve comes without an id: no connection starts, so the id
    // selected before stays.
    void ServerSelected(const vantor::TSelectedServer &server);

private:
    // Hands the choice to the link; the choice waits in FPending until the link says where it goes.
    net::TSelectOutcome Choose(const std::optional<TSelectedServer> &server, bool viaTree);
    void OnLinkSelected(const QString &address, int port);

    net::TServerLink &FLink;
    std::optional<TSelectedServer> FPending;
};

} // namespace vantor
