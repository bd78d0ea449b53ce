/*
 * Turns a server choice from the tree or the combo box into a request on the server link, and
 * pairs the link's later ServerSelected signal with that choice. Choose stores the choice in
 * FPending before calling the link, because the link may answer during the call. OnLinkSelected
 * then fills in the resolved address and port, clears FPending and re-emits the completed choice.
 * One choice is pending at a time; a new call replaces it.
 */
#include "gui/serverselect.h"

#include "gui/servertree.h"
#include "gui/treeview.h"

#include <QComboBox>

namespace vantor {

TServerSelect::TServerSelect(net::TServerLink &link, QObject *parent) : QObject(parent), FLink(link)
{
    connect(&FLink, &net::TServerLink::ServerSelected, this, &TServerSelect::OnLinkSelected);
}

net::TSelectOutcome TServerSelect::Choose(const std::optional<TSelectedServer> &server, bool viaTree)
{
    // The choice this call replaces, kept so that a NoServer outcome can put it back.
    std::optional<TSelectedServer> previous = std::move(FPending);
    // Set first: with a known address the link answers inside the call.
    FPending = server;
    // An empty optional reaches the link as an empty host, port 0 and an empty key.
    const QString host = server ? server->SelectedServerHost : QString();
    const int port = server ? server->SelectedServerPort : 0;
    const QString key = server ? server->SelectedServerKey : QString();
    const net::TSelectOutcome outcome =
        viaTree ? FLink.ConnectServer(host, port, key) : FLink.ServerComboboxChange(host, port, key);
    switch (outcome) {
    case net::TSelectOutcome::NoServer:
        // No choice at all: a lookup still under way for the one before goes on.
        FPending = std::move(previous);
        break;
    case net::TSelectOutcome::AlreadyConnected:
        // With nothing pending, a later ServerSelected from the link is ignored, as for a direct
        // connection.
        FPending.reset();
        break;
    case net::TSelectOutcome::Resolving:
    case net::TSelectOutcome::Selected:
        break;
    }
    return outcome;
}

void TServerSelect::OnLinkSelected(const QString &address, int port)
{
    if (!FPending)
        return; // a connection made on the link directly
    TSelectedServer chosen = std::move(*FPending);
    FPending.reset();
    chosen.SelectedServerAddress = address;
    chosen.SelectedServerPort = port;
    // An empty address clears HasServerId, so the emitted choice carries no server id when the
    // link resolved nothing.
    if (address.isEmpty())
        chosen.HasServerId = false;
    emit ServerSelected(chosen);
}

net::TSelectOutcome TServerSelect::ConnectServerNode(QTreeWidgetItem *node)
{
    if (!node)
        return net::TSelectOutcome::NoServer;
    const net::TSelectOutcome outcome = Choose(NodeServer(node), true);
    // Only an outcome the link acted on (Resolving or Selected) marks the node active; NoServer
    // and AlreadyConnected leave the tree unchanged.
    if (outcome == net::TSelectOutcome::Resolving || outcome == net::TSelectOutcome::Selected)
        SetNodeActive(node);
    return outcome;
}

void TServerSelect::TreeMouseDown(TuTreeView *tree, QPoint pos)
{
    if (tree)
        ConnectServerNode(tree->itemAt(pos));
}

void TServerSelect::ServerComboboxChange(QComboBox *combo, bool atCheckVer)
{
    // While the version check runs, combo changes are ignored and nothing reaches the link.
    if (atCheckVer)
        return;
    std::optional<TSelectedServer> server;
    if (combo && combo->currentIndex() >= 0) {
        const QVariant data = combo->currentData(Qt::UserRole);
        // With no current item, or data of another type, the choice stays empty and still goes to
        // the link through Choose.
        if (data.metaType() == QMetaType::fromType<TSelectedServer>())
            server = data.value<TSelectedServer>();
    }
    Choose(server, false);
}

} // namespace vantor
