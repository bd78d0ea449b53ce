/*
 * Turns a catalogue server into the selection value, parsing its id with the lenient
 * decimal-integer rule.
 */
#include "catalogue/selectedserver.h"

#include "base/jsonlenient.h"
#include "catalogue/serverlist.h"

namespace vantor {

std::optional<int> ParseServerId(const QString &srvid)
{
    return json::ParseDecimalInt(srvid);
}

TSelectedServer SelectedServerOf(const TServerItem &item)
{
    TSelectedServer s;
    const std::optional<int> id = ParseServerId(item.Srvid());
    // An id that does not parse gives 0 with HasServerId false, so an id of 0 and no id at all
    // stay distinct.
    s.SelectedServerId = id.value_or(0);
    s.HasServerId = id.has_value();
    s.SelectedServerName = item.DisplayName();
    s.SelectedServerHost = item.Host();
    s.SelectedServerPort = item.Port();
    s.SelectedServerKey = item.Key();
    return s;
}

} // namespace vantor
