/*
 * Tests GroupServers, which turns a flat TServerList into header and server entries. Render
 * flattens that result into "[group] name" text. Groups come in the order of their first server,
 * servers keep their list order inside each group, and every server appears exactly once.
 */
#include "catalogue/groupservers.h"
#include "catalogue/serverlist.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vantor;

namespace {

// A header prints its group in brackets and a server its display name, joined by single spaces; an
// empty list renders as "".
QString Render(const QList<TServerTreeEntry> &entries)
{
    QStringList out;
    for (const TServerTreeEntry &e : entries)
        out << (e.IsHeader() ? QLatin1Char('[') + e.group + QLatin1Char(']') : e.server->DisplayName());
    return out.join(QLatin1Char(' '));
}

TEST(GroupServers, InterleavedGroupsFollowTheirFirstServers)
{
    struct Case {
        const char *servers; // "group/name ..."
        const char *expected;
    };
    const Case cases[] = {
        {"A/a1 B/b1 A/a2 C/c1 B/b2 A/a3", "[A] a1 a2 a3 [B] b1 b2 [C] c1"},
        {"B/b1 A/a1 B/b2", "[B] b1 b2 [A] a1"},
        {"A/x A/x", "[A] x x"},
        {"/n1 A/a /n2", "[] n1 n2 [A] a"},
        {"a/1 A/2", "[a] 1 [A] 2"}, // names compare exactly
        {"", ""},
    };
    for (const Case &c : cases) {
        TServerList list;
        for (const QString &entry : QString::fromUtf8(c.servers).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            TServerItem *s = list.Add();
            // Text before the first '/' is the group and the rest is the name, so "/n1" has an
            // empty group.
            s->SetGroupName(entry.section(QLatin1Char('/'), 0, 0));
            s->SetDisplayName(entry.section(QLatin1Char('/'), 1));
        }
        const QList<TServerTreeEntry> entries = GroupServers(list);
        EXPECT_EQ(Render(entries), QString::fromUtf8(c.expected)) << c.servers;
        int servers = 0;
        for (const TServerTreeEntry &e : entries)
            servers += e.IsHeader() ? 0 : 1;
        // Counting non-header entries against the list catches dropped or duplicated servers, such
        // as either of the two identical "A/x" entries going missing.
        EXPECT_EQ(servers, list.Count()) << "every server exactly once: " << c.servers;
    }
}

} // namespace
