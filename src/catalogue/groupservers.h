#pragma once
// The order in which the server tree shows the catalogue's servers.
#include <QList>
#include <QString>

namespace vantor {

class TServerItem;
class TServerList;

// Either a group header (server == nullptr) or a server of the last header's group.
struct TServerTreeEntry {
    QString group;
    TServerItem *server = nullptr;
    bool IsHeader() const { return server == nullptr; }
};

// Groups follow the order of their first servers; each header is followed by every server with
// exactly that group name, in list order. Every server appears exactly once.
QList<TServerTreeEntry> GroupServers(const TServerList &list);

} // namespace vantor
