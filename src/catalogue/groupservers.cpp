#include "catalogue/groupservers.h"

#include "catalogue/serverlist.h"

#include <QHash>

namespace vantor {

QList<TServerTreeEntry> GroupServers(const TServerList &list)
{
    // One pass to bucket by group name in order of first appearance; the result is the same as
    // repeatedly taking the first unplaced server and all unplaced servers of its group.
    QList<QString> order;
    QHash<QString, QList<TServerItem *>> buckets;
    for (int i = 0; i < list.Count(); ++i) {
        TServerItem *s = list.GetItem(i);
        auto it = buckets.find(s->GroupName());
        if (it == buckets.end()) {
            order.append(s->GroupName());
            it = buckets.insert(s->GroupName(), {});
        }
        it->append(s);
    }
    QList<TServerTreeEntry> out;
    out.reserve(list.Count() + order.size());
    for (const QString &g : order) {
        out.append(TServerTreeEntry{g, nullptr});
        for (TServerItem *s : buckets.value(g))
            out.append(TServerTreeEntry{g, s});
    }
    return out;
}

} // namespace vantor
