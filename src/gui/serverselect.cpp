#include "gui/serverselect.h"

#include "catalogue/serverlist.h"
#include "gui/treeview.h"

#include <QComboBox>

namespace vantor {

net::TServerEntry ServerEntryOf(TServerItem &item)
{
    net::TServerEntry e;
    e.DisplayName = item.DisplayName();
    e.Host = item.Host();
    e.Port = item.Port();
    e.Key = item.Key();
    e.Srvid = item.Srvid();
    e.Tag = &item;
    return e;
}

std::optional<net::TServerEntry> ServerEntryOfNode(const QTreeWidgetItem *node)
{
    auto *item = node ? static_cast<TServerItem *>(TuTreeView::NodeData(node)) : nullptr;
    if (!item)
        return std::nullopt;
    return ServerEntryOf(*item);
}

void ConnectServerNode(net::TServerLink &link, const QTreeWidgetItem *node)
{
    if (!node)
        return;
    const std::optional<net::TServerEntry> entry = ServerEntryOfNode(node);
    link.ConnectServer(entry ? &*entry : nullptr);
}

void TreeMouseDown(net::TServerLink &link, TuTreeView *tree, QPoint pos)
{
    if (tree)
        ConnectServerNode(link, tree->itemAt(pos));
}

void ServerComboboxChange(net::TServerLink &link, QComboBox *combo)
{
    TServerItem *item = nullptr;
    if (combo && combo->currentIndex() >= 0)
        item = reinterpret_cast<TServerItem *>(combo->currentData(Qt::UserRole).value<quintptr>());
    if (!item) {
        link.ServerComboboxChange(nullptr);
        return;
    }
    const net::TServerEntry entry = ServerEntryOf(*item);
    link.ServerComboboxChange(&entry);
}

void ActivateServerEntry(const net::TServerEntry &entry)
{
    if (auto *item = static_cast<TServerItem *>(entry.Tag))
        item->SetActive(true);
}

} // namespace vantor
