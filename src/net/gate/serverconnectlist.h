#pragma once
// Address cache of the gate link: each host name of the server list is resolved once per run.
#include <QString>

#include <memory>
#include <vector>

namespace vantor::net {

struct TServerConnectInfo {
    QString FDomain;          // host text from the server list
    QString FIP;              // dotted IPv4 address found for it; empty until resolved
    int FPort = 0;            // port of the server that created the entry
    bool FConnect = false;    // set when the address was resolved
    quint32 FLastConnect = 0; // milliseconds since boot at resolution
};

// Ordered, owning list; entries are never removed or refreshed while the program runs.
class TServerConnectList {
public:
    TServerConnectInfo *AddDomain(const QString &domain);
    // First entry whose FDomain or FIP equals address exactly, or nullptr.
    TServerConnectInfo *GetServer(const QString &address) const;
    int Count() const { return int(FItems.size()); }

private:
    std::vector<std::unique_ptr<TServerConnectInfo>> FItems;
};

// The process-wide list.
TServerConnectList &ServerConnectList();

// Dotted IPv4 address of a host name (the last one the resolver lists), or empty. Blocks while the
// system resolver works. A dotted IPv4 text resolves to itself.
QString ResolveHost(const QString &host);
// True when text contains a dotted IPv4 address anywhere (not anchored).
bool IsIPv4Text(const QString &text);
// Milliseconds since boot, wrapping like the system tick count.
quint32 TickCount();

} // namespace vantor::net
