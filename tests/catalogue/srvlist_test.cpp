#include "catalogue/documenterror.h"
#include "catalogue/srvlist.h"

#include <gtest/gtest.h>

#include <QStringList>

using vantor::EDocumentError;
using vantor::TSrvlist;

namespace {

QString Doc(const QString &groups, const QString &servers, const QString &extra = QString())
{
    return QStringLiteral(
               R"({"srvRoot":"game.example",%1"serverGroup":[%2],"custom":{"hideCopyright":1},"serverData":[%3]})")
        .arg(extra, groups, servers);
}

// "group:server,server|group:..." for compact comparisons.
QString Layout(const TSrvlist &list)
{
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
    EXPECT_EQ(Layout(l), QStringLiteral("G:d,e"));
}

TEST(Srvlist, ServersJoinEveryGroupOfTheirTagInDocumentOrder)
{
    TSrvlist l;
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
    l.InitServerLst(Doc(QStringLiteral(R"({"name":"G","tag":1,"hide":"1"})"),
                        QStringLiteral(R"({"tag":1,"port":7000,"state":"2","srvid":101,"srvname":"x"})")));
    const auto *s = l.GetItem(0)->GetItem(0);
    EXPECT_EQ(s->Port(), QStringLiteral("7000"));
    EXPECT_EQ(s->State(), QStringLiteral("2"));
    EXPECT_EQ(s->Srvid(), QStringLiteral("101"));
    EXPECT_EQ(l.GetItem(0)->Hide(), 1);
    EXPECT_EQ(l.custom().hideCopyright, 1);
}

struct Rejected {
    const char *name;
    const char *text;
    int groupsLeft; // groups made before the error stay
};

class SrvlistRejected : public testing::TestWithParam<Rejected> {};

TEST_P(SrvlistRejected, ThrowsAndKeepsTheGroupsMadeBefore)
{
    TSrvlist l;
    EXPECT_THROW(l.InitServerLst(QString::fromUtf8(GetParam().text)), EDocumentError);
    EXPECT_EQ(l.Count(), GetParam().groupsLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, SrvlistRejected,
    testing::Values(Rejected{"NoCustom", R"({"serverGroup":[{"name":"G","tag":1}],"serverData":[{"tag":1}]})", 1},
                    Rejected{"NoServerGroup", R"({"custom":{},"serverData":[]})", 0},
                    Rejected{"NoServerData", R"({"serverGroup":[{"name":"G","tag":1}],"custom":{}})", 1},
                    Rejected{"ServerDataNotArray",
                             R"({"serverGroup":[{"name":"G","tag":1}],"custom":{},"serverData":{}})", 1}),
    [](const testing::TestParamInfo<Rejected> &i) { return std::string(i.param.name); });

TEST(Srvlist, UnparsableTextLeavesNoGroupsAndEmptyTextKeepsThem)
{
    TSrvlist l;
    l.InitServerLst(Doc(QStringLiteral(R"({"name":"G","tag":1})"), QString()));
    ASSERT_EQ(l.Count(), 1);
    l.InitServerLst(QString());
    EXPECT_EQ(l.Count(), 1);
    EXPECT_NO_THROW(l.InitServerLst(QStringLiteral("<html>")));
    EXPECT_EQ(l.Count(), 0);

    // A group list of another type gives no groups but is not an error.
    EXPECT_NO_THROW(l.InitServerLst(QStringLiteral(R"({"serverGroup":{},"custom":{},"serverData":[{"tag":0}]})")));
    EXPECT_EQ(l.Count(), 0);
}

TEST(Srvlist, TruncatedDocumentsNeverThrowOrCrash)
{
    const QString doc = Doc(QStringLiteral(R"({"name":"电信","tag":1},{"name":"网通","tag":2})"),
                            QStringLiteral(R"({"tag":1,"srvname":"龙城","port":"7000","state":1},
                                              {"tag":2,"srvname":"沙城","port":7001,"state":"2"})"));
    for (qsizetype n = 0; n < doc.size(); ++n) {
        TSrvlist l;
        // Every strict prefix is broken JSON: no groups and no exception.
        EXPECT_NO_THROW(l.InitServerLst(doc.left(n))) << n;
        EXPECT_EQ(l.Count(), 0) << n;
    }
}

} // namespace
