/*
 * Tests how TSrvlist turns a server-list JSON document into groups of servers, and how TServerInfo
 * loads such a document and flattens it into one list. Each test builds a document with Doc, or
 * with GroupsTimesServers for large ones. It passes the document to InitServerLst or
 * LoadServerListFromJSONString, then checks the result through Layout, the counts and the
 * per-server accessors. The cases cover hidden servers, tag matching, default host names, lenient
 * reading of numbers and strings, refused and broken documents, and the bound on the total number
 * of entries. That bound is checked through Problem() and through the trace file.
 */
#include "base/trace.h"
#include "catalogue/serverinfo.h"
#include "catalogue/srvlist.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

using vantor::kMaxServerEntries;
using vantor::ReloadTraceTarget;
using vantor::TServerInfo;
using vantor::TSrvlist;

namespace {

// Wraps groups and servers in a whole document with a fixed srvRoot and custom object. The extra
// text is placed in front of "serverGroup", so it must end with its own comma. The three-argument
// arg fills %1, %2 and %3 in one pass, so a percent sign inside the groups or servers is not
// replaced a second time.
QString Doc(const QString &groups, const QString &servers, const QString &extra = QString())
{
    return QStringLiteral(
               R"({"srvRoot":"game.example",%1"serverGroup":[%2],"custom":{"hideCopyright":1},"serverData":[%3]})")
        .arg(extra, groups, servers);
}

// "group:server,server|group:..." for compact comparisons.
QString Layout(const TSrvlist &list)
{
    // Walks groups and their servers in the list's own order, so the string checks order as well
    // as content. For example, group B holding b1 followed by group A holding a1 and a2 gives
    // "B:b1|A:a1,a2".
    QStringList groups;
    for (int g = 0; g < list.Count(); ++g) {
        QStringList servers;
        for (int s = 0; s < list.GetItem(g)->Count(); ++s)
            servers << list.GetItem(g)->GetItem(s)->Srvname();
        groups << list.GetItem(g)->Name() + QLatin1Char(':') + servers.join(QLatin1Char(','));
    }
    return groups.join(QLatin1Char('|'));
}

TEST(Srvlist, StateFiveHidesTheServerInAnyForm)
{
    TSrvlist l;
    l.InitServerLst(Doc(QStringLiteral(R"({"name":"G","tag":1})"),
                        QStringLiteral(R"({"tag":1,"state":5,"srvname":"a","srvip":"1.2.3.4","port":"7000"},
                                          {"tag":1,"state":"5","srvname":"b"},{"tag":1,"state":5.0,"srvname":"c"},
                                          {"tag":1,"state":4,"srvname":"d"},{"tag":1,"state":"55","srvname":"e"})")));
    // A server is dropped when its state reads as 5, whether it is written as a number, a string
    // or 5.0. State 4 and the string "55" are kept, so only d and e remain.
    EXPECT_EQ(Layout(l), QStringLiteral("G:d,e"));
}

TEST(Srvlist, ServersJoinEveryGroupOfTheirTagInDocumentOrder)
{
    TSrvlist l;
    // Groups stay in document order, B before A. The string tag "1" matches the number 1, so both
    // A and A2 list a1 and a2. The server with tag 3 matches no group, and the element that is not
    // an object is skipped.
    l.InitServerLst(Doc(QStringLiteral(R"({"name":"B","tag":2},{"name":"A","tag":1},{"name":"A2","tag":"1"})"),
                        QStringLiteral(R"({"tag":1,"srvname":"a1"},{"tag":2,"srvname":"b1"},{"tag":3,"srvname":"lost"},
                                          {"tag":"1","srvname":"a2"},{"tag":4294967297,"srvname":"wide"},
                                          "not an object",{"srvname":"untagged"})")));
    // 4294967297 must not wrap to 1; an untagged server has tag 0, which no group has.
    EXPECT_EQ(Layout(l), QStringLiteral("B:b1|A:a1,a2|A2:a1,a2"));
}

TEST(Srvlist, DefaultAddressComesFromMainsrvidAndSrvRoot)
{
    TSrvlist l;
    // When srvip is empty or missing, the host is built as "s" + mainsrvid + "-" + srvRoot. So
    // mainsrvid 7 under game.example gives s7-game.example, and the string "12" reads the same as
    // 12. A non-empty srvip is used as it stands.
    l.InitServerLst(Doc(QStringLiteral(R"({"name":"G","tag":1})"),
                        QStringLiteral(R"({"tag":1,"mainsrvid":7,"srvip":""},{"tag":1,"mainsrvid":"12"},
                                          {"tag":1,"mainsrvid":7,"srvip":"10.0.0.9"})")));
    ASSERT_EQ(l.GetItem(0)->Count(), 3);
    EXPECT_EQ(l.GetItem(0)->GetItem(0)->Host(), QStringLiteral("s7-game.example"));
    EXPECT_EQ(l.GetItem(0)->GetItem(1)->Host(), QStringLiteral("s12-game.example"));
    EXPECT_EQ(l.GetItem(0)->GetItem(2)->Host(), QStringLiteral("10.0.0.9"));
}

TEST(Srvlist, NumbersAndStringsAreReadLeniently)
{
    TSrvlist l;
    // Each value is given in the other kind from the one it is read as. The number port 7000 reads
    // back as the string "7000", and the string hide "1" reads back as the number 1. hideCopyright
    // comes from the custom object that Doc always adds.
    l.InitServerLst(Doc(QStringLiteral(R"({"name":"G","tag":1,"hide":"1"})"),
                        QStringLiteral(R"({"tag":1,"port":7000,"state":"2","srvid":101,"srvname":"x"})")));
    const auto *s = l.GetItem(0)->GetItem(0);
    EXPECT_EQ(s->Port(), QStringLiteral("7000"));
    EXPECT_EQ(s->State(), QStringLiteral("2"));
    EXPECT_EQ(s->Srvid(), QStringLiteral("101"));
    EXPECT_EQ(l.GetItem(0)->Hide(), 1);
    EXPECT_EQ(l.custom().hideCopyright, 1);
}

// One refused document: its text, how many groups it leaves behind, and the exact Reason string
// that InitServerLst must return.
struct Rejected {
    const char *name;
    const char *text;
    int groupsLeft; // groups made before the error stay
    const char *reason;
};

class SrvlistRejected : public testing::TestWithParam<Rejected> {};

TEST_P(SrvlistRejected, IsRefusedWithItsReasonAndKeepsTheGroupsMadeBefore)
{
    TSrvlist l;
    // Groups are read before custom and serverData are checked. So a valid serverGroup with custom
    // or serverData missing still leaves its one group, while a document without serverGroup
    // leaves none.
    EXPECT_EQ(l.InitServerLst(QString::fromUtf8(GetParam().text)).Reason, QString::fromUtf8(GetParam().reason));
    EXPECT_EQ(l.Count(), GetParam().groupsLeft);
}

// The last argument names each instance after its case, so a failure is reported under NoCustom,
// NoServerData and the like instead of under an index.
INSTANTIATE_TEST_SUITE_P(
    Documents, SrvlistRejected,
    testing::Values(
        Rejected{"NoCustom", R"({"serverGroup":[{"name":"G","tag":1}],"serverData":[{"tag":1}]})", 1,
                 R"(server list without "custom")"},
        Rejected{"NoServerGroup", R"({"custom":{},"serverData":[]})", 0, R"(server list without "serverGroup")"},
        Rejected{"NoServerData", R"({"serverGroup":[{"name":"G","tag":1}],"custom":{}})", 1,
                 R"(server list without a "serverData" array)"},
        Rejected{"ServerDataNotArray", R"({"serverGroup":[{"name":"G","tag":1}],"custom":{},"serverData":{}})", 1,
                 R"(server list without a "serverData" array)"}),
    [](const testing::TestParamInfo<Rejected> &i) { return std::string(i.param.name); });

TEST(Srvlist, UnparsableTextLeavesNoGroupsAndEmptyTextKeepsThem)
{
    TSrvlist l;
    // An empty serverData array still makes the group, so the list starts with one group and each
    // later call shows what it keeps.
    l.InitServerLst(Doc(QStringLiteral(R"({"name":"G","tag":1})"), QString()));
    ASSERT_EQ(l.Count(), 1);
    // Empty text changes nothing. Text that is not JSON at all counts as Ok, but it clears every
    // group.
    l.InitServerLst(QString());
    EXPECT_EQ(l.Count(), 1);
    EXPECT_TRUE(l.InitServerLst(QStringLiteral("<html>")).Ok());
    EXPECT_EQ(l.Count(), 0);

    // A group list of another type gives no groups but is not an error.
    EXPECT_TRUE(l.InitServerLst(QStringLiteral(R"({"serverGroup":{},"custom":{},"serverData":[{"tag":0}]})")).Ok());
    EXPECT_EQ(l.Count(), 0);
}

TEST(Srvlist, TruncatedDocumentsNeverThrowOrCrash)
{
    const QString doc = Doc(QStringLiteral(R"({"name":"电信","tag":1},{"name":"网通","tag":2})"),
                            QStringLiteral(R"({"tag":1,"srvname":"龙城","port":"7000","state":1},
                                              {"tag":2,"srvname":"沙城","port":7001,"state":"2"})"));
    // Every length from 0 up to one short of the whole is tried on a fresh list. Length 0 is the
    // empty text. The cuts also land inside the non-ASCII names and inside both number and string
    // values.
    for (qsizetype n = 0; n < doc.size(); ++n) {
        TSrvlist l;
        // Every strict prefix is broken JSON: no groups and no exception.
        EXPECT_TRUE(l.InitServerLst(doc.left(n)).Ok()) << n;
        EXPECT_EQ(l.Count(), 0) << n;
    }
}

// The fixture of the report: 1,000 groups and 1,000 servers of one tag in about 100 KB, which
// made every group list every server (1,000,000 entries, 1.4 GB). The entries stop at the bound,
// in document order, with a document error traced; the document loads otherwise.
QString GroupsTimesServers(int groups, int servers)
{
    // Servers get distinct names and srvids (s0, s1, ...) so the last kept entry can be
    // identified. resVer "9" shows that the rest of the document is still read.
    QStringList g, s;
    for (int i = 0; i < groups; ++i)
        g << QStringLiteral(R"({"name":"g%1","tag":1})").arg(i);
    for (int i = 0; i < servers; ++i)
        s << QStringLiteral(R"({"tag":1,"srvname":"s%1","port":"7000","state":"1","srvid":"%1"})").arg(i);
    return QStringLiteral(R"({"srvRoot":"r","resVer":"9","serverGroup":[%1],"custom":{},"serverData":[%2]})")
        .arg(g.join(u','), s.join(u','));
}

TEST(Srvlist, GroupsTimesServersStopAtTheBoundWithADocumentError)
{
    QTemporaryDir dir;
    const QString traceFile = dir.filePath(QStringLiteral("trace.txt"));
    // The trace goes to a file in a temporary folder. ReloadTraceTarget runs after each change of
    // the variable, and the variable is unset right after the load so that later tests do not
    // write into this folder.
    qputenv("VANTOR_TRACE", traceFile.toLocal8Bit());
    ReloadTraceTarget();
    const QString doc = GroupsTimesServers(1000, 1000);
    EXPECT_LT(doc.size(), 110 * 1024);

    TServerInfo info;
    info.LoadServerListFromJSONString(doc);
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();

    const TSrvlist &l = info.Srvlist();
    EXPECT_EQ(l.Count(), 1000) << "every group is still made";
    EXPECT_EQ(l.EntryCount(), kMaxServerEntries);
    // Entries are filled group by group in document order. With 1000 servers per group, the first
    // kMaxServerEntries / 1000 groups are full and the next one gets none; for example, a bound of
    // 200000 would fill g0 to g199.
    const int full = kMaxServerEntries / 1000;
    EXPECT_EQ(l.GetItem(0)->Count(), 1000);
    EXPECT_EQ(l.GetItem(full - 1)->Count(), 1000);
    EXPECT_EQ(l.GetItem(full)->Count(), 0) << "the groups past the bound stay empty";
    EXPECT_EQ(l.GetItem(full - 1)->GetItem(999)->Srvname(), QStringLiteral("s999"));
    EXPECT_EQ(l.resVer(), QStringLiteral("9")) << "the rest of the document as before";
    EXPECT_TRUE(l.Problem().contains(QString::number(kMaxServerEntries))) << l.Problem().toStdString();
    EXPECT_EQ(info.ServerList().Count(), kMaxServerEntries);
    // ServerList() is the flat list of every entry in group order, so its last entry belongs to
    // the last full group.
    EXPECT_EQ(info.ServerList().GetItem(kMaxServerEntries - 1)->GroupName(), QStringLiteral("g%1").arg(full - 1));
    // Groups listing the same server share its values.
    EXPECT_EQ(l.GetItem(0)->GetItem(5)->Srvname().constData(), l.GetItem(1)->GetItem(5)->Srvname().constData());
    EXPECT_TRUE(
        QString::fromUtf8(testutil::ReadFile(traceFile))
            .contains(
                QStringLiteral("InitServerLst [Error] server list with more than %1 servers").arg(kMaxServerEntries)));

    // A document within the bound has no problem, and loading it again clears the old one.
    info.Clear();
    // Clear comes first, because a second load adds to the catalogue. Two groups of the same tag
    // over three servers give 2 × 3 = 6 entries and an empty Problem().
    info.LoadServerListFromJSONString(GroupsTimesServers(2, 3));
    EXPECT_EQ(info.Srvlist().EntryCount(), 6);
    EXPECT_TRUE(info.Srvlist().Problem().isEmpty());
}

TEST(Srvlist, TwoHundredThousandServersLoadWhole)
{
    QStringList s;
    // i % 2 alternates tags 0 and 1, so groups a and b each take half of the servers. The total is
    // then exactly the bound, which loads whole with no problem recorded.
    for (int i = 0; i < kMaxServerEntries; ++i)
        s << QStringLiteral(R"({"tag":%1,"port":"1","state":"1"})").arg(i % 2);
    TServerInfo info;
    info.LoadServerListFromJSONString(
        QStringLiteral(R"({"serverGroup":[{"name":"a","tag":0},{"name":"b","tag":1}],"custom":{},"serverData":[%1]})")
            .arg(s.join(u',')));
    EXPECT_EQ(info.ServerList().Count(), kMaxServerEntries);
    EXPECT_TRUE(info.Srvlist().Problem().isEmpty());
    // Loading it again without Clear would double the list: the catalogue keeps to the bound.
    info.LoadServerListFromJSONString(QStringLiteral(
        R"({"serverGroup":[{"name":"c","tag":0}],"custom":{},"serverData":[{"tag":0,"port":"2","state":"1"}]})"));
    // The second document's single entry is not added on top of a full catalogue.
    EXPECT_EQ(info.ServerList().Count(), kMaxServerEntries);
}

} // namespace
