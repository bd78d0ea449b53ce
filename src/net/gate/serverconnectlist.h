#pragma once
// Address cache of the gate link: each host name of the server list is resolved once per run.
#include <QString>

#include <memory>
#include <vector>

class QHostInfo;

namespace vantor::net {

struct TServerConnectInfo {
    QString FDomain;          // host text from the server list
    QString FIP;              // dotted IPv4 address found for it; empty until resolved
    int FPort = 0;            // port of the server that created the entry
    bool FConnect = false;    // set when the address was resolved
    quint32 FLastConnect = 0; // milliseconds since boot at resolution
};

// Ordered, owning list; entries are never removed or refreshed while its owner lives.
class TServerConnectList {
public:
    TServerConnectInfo *AddDomain(const QString &domain);
    // First entry whose FDomain or FIP equals address exactly, or nullptr.
    TServerConnectInfo *GetServer(const QString &address) const;
    int Count() const { return int(FItems.size()); }

private:
    std::vector<std::unique_ptr<TServerConnectInfo>> FItems;
};

// The text itself when it is a dotted IPv4 address as the resolver would write it; empty
// otherwise. Such a host needs no lookup: it resolves to itself.
QString DottedIPv4(const QString &host);
// The dotted IPv4 address of a lookup's answer: the last IPv4 address it lists, or empty when it
// lists none (or the lookup failed).
QString LastIPv4Address(const QHostInfo &info);
// True when text contains a dotted IPv4 address anywhere (not anchored).
bool IsIPv4Text(const QString &text);
// Milliseconds since boot, wrapping like the system tick count.
quint32 TickCount();

} // namespace vantor::net
