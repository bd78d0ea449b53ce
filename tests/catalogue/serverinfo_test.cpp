/*
 * Tests TServerInfo's loading of server-list and mod-info JSON. It covers how each server's port
 * and state decide whether it is listed and how it is named, and shows that a bad server is
 * skipped while a document without "custom" adds nothing. Repeated loads append to the list. Clear
 * resets the catalogue and display defaults but keeps some settings. Update entries are counted by
 * download kind.
 */
#include "catalogue/serverinfo.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Wraps server objects in one group "G" with tag 1 and an empty "custom", the smallest document
// the loader accepts.
QString OneGroup(const QString &servers)
{
    return QStringLiteral(R"({"serverGroup":[{"name":"G","tag":1}],"custom":{},"serverData":[%1]})").arg(servers);
}

struct PortState {
    // Spliced into the JSON as is, so quotes decide whether the value is a string or a number.
    const char *port;  // JSON value text
    const char *state; // JSON value text, or nullptr for a missing key
    // When false, expectPort and suffix are not checked.
    bool listed;
    int expectPort;
    // UTF-8 text that StateText adds after the display name; empty for states outside 1 to 4.
    const char *suffix;
};

class ServerInfoConversion : public testing::TestWithParam<PortState> {};

TEST_P(ServerInfoConversion, PortAndStateDecideListingAndSuffix)
{
    const PortState &p = GetParam();
    QString server =
        QStringLiteral(R"({"tag":1,"srvname":"S","srvip":"127.0.0.1","port":%1)").arg(QLatin1StringView(p.port));
    // A null state leaves the key out altogether, which is a different case from a bad value.
    if (p.state)
        server += QStringLiteral(R"(,"state":%1)").arg(QLatin1StringView(p.state));
    server += QLatin1Char('}');

    TServerInfo info;
    info.LoadServerListFromJSONString(OneGroup(server));
    // ASSERT, so an unlisted row stops before GetItem(0) is used.
    ASSERT_EQ(info.ServerList().Count(), p.listed ? 1 : 0);
    if (!p.listed)
        return;
    const TServerItem *item = info.ServerList().GetItem(0);
    EXPECT_EQ(item->Port(), p.expectPort);
    EXPECT_EQ(item->DisplayName() + item->StateText(), QStringLiteral("S") + QString::fromUtf8(p.suffix));
    // Every listed row here has image index 1 and the group's name, whatever its state.
    EXPECT_EQ(item->ImageIndex(), 1);
    EXPECT_EQ(item->GroupName(), QStringLiteral("G"));
}

// A port may be a string or a number. "7000a", an empty string, 7000.5 and a trailing blank are
// refused, but a leading blank is accepted for both fields. States 9 and 0 list with no suffix,
// while a missing, non-numeric or fractional state drops the server.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerInfoConversion,
    testing::Values(PortState{"\"7000\"", "1", true, 7000, "-新服"}, PortState{"7000", "\"2\"", true, 7000, "-畅通"},
                    PortState{"\"7001\"", "3", true, 7001, "-爆满"}, PortState{"\"7002\"", "4", true, 7002, "-维护"},
                    PortState{"\"7003\"", "9", true, 7003, ""}, PortState{"\"7004\"", "0", true, 7004, ""},
                    PortState{"\"7000a\"", "1", false, 0, ""}, PortState{"\"\"", "1", false, 0, ""},
                    PortState{"7000.5", "1", false, 0, ""}, PortState{"\"7000 \"", "1", false, 0, ""},
                    // decimal integers all, though no TCP port: listed, and refused when chosen
                    PortState{"\"70000\"", "1", true, 70000, "-新服"}, PortState{"\"-1\"", "1", true, -1, "-新服"},
                    PortState{"-7000", "2", true, -7000, "-畅通"},
                    PortState{"\" 7005\"", "\" 3\"", true, 7005, "-爆满"}, PortState{"\"7000\"", nullptr, false, 0, ""},
                    PortState{"\"7000\"", "\"x\"", false, 0, ""}, PortState{"\"7000\"", "2.5", false, 0, ""}));

// The refused middle server leaves the others in document order; "srvip" becomes Host and "srvid"
// is kept as text.
TEST(ServerInfo, BadServerIsSkippedAndItsNeighboursLoad)
{
    TServerInfo info;
    info.LoadServerListFromJSONString(OneGroup(QStringLiteral(
        R"({"tag":1,"srvname":"a","port":"7000","state":1},{"tag":1,"srvname":"bad","port":"7000a","state":1},
           {"tag":1,"srvname":"c","port":"7002","state":2,"srvid":"12","srvip":"10.1.1.1"})")));
    ASSERT_EQ(info.ServerList().Count(), 2);
    EXPECT_EQ(info.ServerList().GetItem(0)->DisplayName(), QStringLiteral("a"));
    const TServerItem *c = info.ServerList().GetItem(1);
    EXPECT_EQ(c->DisplayName(), QStringLiteral("c"));
    EXPECT_EQ(c->Srvid(), QStringLiteral("12"));
    EXPECT_EQ(c->Host(), QStringLiteral("10.1.1.1"));
}

// Each load appends, so the same one-server document read twice lists two servers until Clear.
TEST(ServerInfo, LoadingTwiceWithoutClearListsEveryServerTwice)
{
    const QString doc = OneGroup(QStringLiteral(R"({"tag":1,"srvname":"a","port":"1","state":"1"})"));
    TServerInfo info;
    info.LoadServerListFromJSONString(doc);
    info.LoadServerListFromJSONString(doc);
    EXPECT_EQ(info.ServerList().Count(), 2);
    info.Clear();
    EXPECT_EQ(info.ServerList().Count(), 0);
}

// With "custom" missing, the whole document fails before any of its servers is added.
TEST(ServerInfo, RejectedDocumentAddsNoServer)
{
    TServerInfo info;
    EXPECT_FALSE(info
                     .LoadServerListFromJSONString(QStringLiteral(
                         R"({"serverGroup":[{"name":"G","tag":1}],"serverData":[{"tag":1,"port":"1","state":"1"}]})"))
                     .Ok());
    EXPECT_EQ(info.ServerList().Count(), 0);
}

// "noticeURL" goes to LoginURL, "homeURL" to both PayURL and HomeURL, and "helpURL" to ContactURL.
// An object without "modData" is refused.
TEST(ServerInfo, ModInfoAddressesAreCopied)
{
    TServerInfo info;
    info.LoadModInfoFromJSONString(
        QStringLiteral(R"({"modData":[{"noticeURL":"n","homeURL":"h","helpURL":"p","srvlist":"s"}]})"));
    EXPECT_EQ(info.LoginURL(), QStringLiteral("n"));
    EXPECT_EQ(info.PayURL(), QStringLiteral("h"));
    EXPECT_EQ(info.HomeURL(), QStringLiteral("h"));
    EXPECT_EQ(info.ContactURL(), QStringLiteral("p"));
    EXPECT_FALSE(info.LoadModInfoFromJSONString(QStringLiteral("{}")).Ok());
}

// Every setting is first moved off its value after Clear. Clear then restores FullScreen false,
// VBlank, Do3D and ClassicsUI true, ds1024, EnabledMini false and AssistantKind 0. MaxClient and
// the mod info's server-list address survive.
TEST(ServerInfo, ClearResetsDisplayDefaultsAndKeepsDocumentsFolderAndLimits)
{
    TServerInfo info;
    info.LoadModInfoFromJSONString(QStringLiteral(R"({"modData":[{"srvlist":"s","homeURL":"h"}]})"));
    // An empty folder name is stored here and only replaced by the default once Clear runs.
    info.SetResFolder(QString());
    info.SetFullScreen(true);
    info.SetVBlank(false);
    info.SetDisplaySize(ds800);
    info.SetClassicsUI(false);
    info.SetDo3D(false);
    info.SetEnabledMini(true);
    info.SetAssistantKind(4);
    info.SetMaxClient(5);
    info.UpdateItems().Add()->SetDownType(dtBackground);
    info.ServerList().Add();

    info.Clear();
    EXPECT_EQ(info.ServerList().Count(), 0);
    EXPECT_EQ(info.FileCount(), 0);
    EXPECT_TRUE(info.HomeURL().isEmpty());
    EXPECT_FALSE(info.FullScreen());
    EXPECT_TRUE(info.VBlank());
    EXPECT_TRUE(info.Do3D());
    EXPECT_TRUE(info.ClassicsUI());
    EXPECT_EQ(info.DisplaySize(), ds1024);
    EXPECT_FALSE(info.EnabledMini());
    EXPECT_EQ(info.AssistantKind(), 0);
    EXPECT_EQ(info.MaxClient(), 5);
    EXPECT_EQ(info.ResFolder(), QStringLiteral("VantorResource\\")) << "an empty folder name becomes the default";
    EXPECT_EQ(info.Modinfo().ServerLstUrl(), QStringLiteral("s"));
}

// FileCount counts all entries; the other counts split them by down type, here 1 system, 2
// background and 1 download-if-needed.
TEST(ServerInfo, UpdateEntryCountsByKind)
{
    TServerInfo info;
    for (TutDownType t : {dtSystem, dtBackground, dtBackground, dtDownIfNeed})
        info.UpdateItems().Add()->SetDownType(t);
    EXPECT_EQ(info.FileCount(), 4);
    EXPECT_EQ(info.SysFileCount(), 1);
    EXPECT_EQ(info.BgFileCount(), 2);
    EXPECT_EQ(info.DownIfNeedFileCount(), 1);
}

} // namespace
