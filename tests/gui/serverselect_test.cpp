// Choosing a server in the window: the tree's nodes and the server combo box carry the catalogue's
// servers as values; a choice goes to the gate link and comes back as the selected server, which
// the owner keeps. Listeners on 127.0.0.1 stand in for the gates (only the connection matters here).
#include "base/values.h"
#include "catalogue/selectedserver.h"
#include "catalogue/serverlist.h"
#include "gui/serverselect.h"
#include "gui/servertree.h"
#include "gui/treeview.h"
#include "net/gate/serverlink.h"

#include <QComboBox>
#include <QHostInfo>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vantor;

// Waits with gtest's own checks: Qt's QTRY_* macros report to QTest, which gtest never hears from,
// so a wait that timed out there would pass.
#define WAIT_TRUE(cond, ms) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, ms)) << #cond
#define WAIT_EQ(actual, expected, ms)                                                               \
    ASSERT_TRUE(QTest::qWaitFor([&] { return (actual) == (expected); }, ms))                       \
        << #actual " == " #expected

namespace {

constexpr int kWaitMs = 10000;

class ServerSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (QTcpServer &g : gates)
            ASSERT_TRUE(g.listen(QHostAddress::LocalHost));
        // One group; the ids as operators write them, one with a trailing blank.
        Add(QStringLiteral("127.0.0.1"), Port(0), QStringLiteral("101"), QStringLiteral("k0"));
        Add(QStringLiteral("127.0.0.1"), Port(1), QStringLiteral("102 "), QString());
        Add(QStringLiteral("nothing..invalid"), Port(0), QStringLiteral("103"), QString());
        Add(QStringLiteral("localhost"), Port(1), QStringLiteral("104"), QString());
        TServerTreeView view;
        view.TreeView = &tree;
        state.Server.SelectedServerId = 55; // a stored id that no server has
        FillServerTree(view, servers, state);
        ASSERT_EQ(tree.topLevelItemCount(), 1);
        group = tree.topLevelItem(0);
        ASSERT_EQ(group->childCount(), 4);

        select = new TServerSelect(link, &link);
        QObject::connect(select, &TServerSelect::ServerSelected, &link, [this](const TSelectedServer &s) {
            ++selections;
            state.Server.Take(s);
        });
        QObject::connect(&link, &net::TServerLink::Status, &link,
                         [this](TMessageType, const QString &text) { statuses << text; });
    }

    void Add(const QString &host, int port, const QString &srvid, const QString &key)
    {
        TServerItem *item = servers.Add();
        item->SetGroupName(QStringLiteral("G"));
        item->SetDisplayName(QStringLiteral("s%1").arg(servers.Count() - 1));
        item->SetHost(host);
        item->SetPort(port);
        item->SetSrvid(srvid);
        item->SetKey(key);
        item->SetActive(false);
    }
    int Port(int i) const { return gates[i].serverPort(); }
    QTreeWidgetItem *Node(int i) const { return group->child(i); }
    bool Waiting() const { return link.Resolving(); }

    QTcpServer gates[2];
    TServerList servers;
    TuTreeView tree;
    QTreeWidgetItem *group = nullptr;
    TAppState state;
    net::TServerLink link;
    TServerSelect *select = nullptr;
    int selections = 0;
    QStringList statuses;
};

TEST_F(ServerSelectTest, NodesCarryTheServersAsValues)
{
    const std::optional<TSelectedServer> s = NodeServer(Node(0));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->SelectedServerName, QStringLiteral("s0"));
    EXPECT_EQ(s->SelectedServerHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s->SelectedServerPort, Port(0));
    EXPECT_EQ(s->SelectedServerKey, QStringLiteral("k0"));
    EXPECT_EQ(s->SelectedServerId, 101);
    EXPECT_FALSE(NodeServer(Node(1))->HasServerId);
    EXPECT_FALSE(NodeServer(group).has_value());
    EXPECT_FALSE(NodeActive(Node(0)));

    // The nodes own their values: the catalogue may go without the tree reaching into it.
    servers.Clear();
    EXPECT_EQ(NodeServer(Node(0))->SelectedServerName, QStringLiteral("s0"));
}

TEST_F(ServerSelectTest, ClickedNodeBecomesTheSelectedServer)
{
    tree.resize(300, 200);
    select->TreeMouseDown(&tree, tree.visualItemRect(Node(0)).center());
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(state.Server.SelectedServerId, 101);
    EXPECT_EQ(state.Server.SelectedServerName, QStringLiteral("s0"));
    EXPECT_EQ(state.Server.SelectedServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(state.Server.SelectedServerPort, Port(0));
    EXPECT_EQ(state.Server.SelectedServerKey, QStringLiteral("k0"));
    EXPECT_TRUE(NodeActive(Node(0)));
    EXPECT_FALSE(NodeActive(Node(1)));
    WAIT_TRUE(link.Connected(), kWaitMs);

    // Below the last node: no node, nothing happens.
    const QStringList before = statuses;
    select->TreeMouseDown(&tree, QPoint(5, 190));
    EXPECT_EQ(statuses, before);
    EXPECT_EQ(selections, 1);
}

TEST_F(ServerSelectTest, IdThatIsNoNumberKeepsTheOneBefore)
{
    EXPECT_EQ(select->ConnectServerNode(Node(0)), net::TSelectOutcome::Selected);
    EXPECT_EQ(select->ConnectServerNode(Node(1)), net::TSelectOutcome::Selected);
    EXPECT_EQ(state.Server.SelectedServerName, QStringLiteral("s1"));
    EXPECT_EQ(state.Server.SelectedServerPort, Port(1));
    EXPECT_TRUE(state.Server.SelectedServerKey.isEmpty());
    EXPECT_EQ(state.Server.SelectedServerId, 101);
}

TEST_F(ServerSelectTest, HostThatDoesNotResolveKeepsTheIdAndHasNoAddress)
{
    EXPECT_EQ(select->ConnectServerNode(Node(2)), net::TSelectOutcome::Resolving);
    EXPECT_EQ(selections, 0);
    WAIT_TRUE(!Waiting(), kWaitMs);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(state.Server.SelectedServerName, QStringLiteral("s2"));
    EXPECT_TRUE(state.Server.SelectedServerAddress.isEmpty());
    EXPECT_EQ(state.Server.SelectedServerId, 55) << "no connection started";
    EXPECT_EQ(statuses.last(), QStringLiteral("服务器连接异常"));
}

// A group node clicked while a lookup runs is no choice: the server chosen before still becomes the
// selected one when its address comes. A server chosen meanwhile replaces it.
TEST_F(ServerSelectTest, ChoiceWaitingForItsAddress)
{
    EXPECT_EQ(select->ConnectServerNode(Node(3)), net::TSelectOutcome::Resolving);
    EXPECT_EQ(select->ConnectServerNode(group), net::TSelectOutcome::NoServer);
    EXPECT_EQ(statuses.last(), QStringLiteral("请选择服务器..."));
    WAIT_TRUE(selections == 1, kWaitMs);
    EXPECT_EQ(state.Server.SelectedServerName, QStringLiteral("s3"));
    EXPECT_EQ(state.Server.SelectedServerId, 104);
    EXPECT_EQ(state.Server.SelectedServerAddress, QStringLiteral("127.0.0.1"));

    // Another server while the host is looked up again (the cache entry has its address now, so
    // a fresh link is needed to look up): only the later choice is taken.
    net::TServerLink fresh;
    TServerSelect other(fresh);
    int taken = 0;
    QObject::connect(&other, &TServerSelect::ServerSelected, &fresh, [&](const TSelectedServer &s) {
        ++taken;
        state.Server.Take(s);
    });
    EXPECT_EQ(other.ConnectServerNode(Node(3)), net::TSelectOutcome::Resolving);
    EXPECT_EQ(other.ConnectServerNode(Node(0)), net::TSelectOutcome::Selected);
    bool probed = false;
    QHostInfo::lookupHost(QStringLiteral("localhost"), &fresh, [&](const QHostInfo &) { probed = true; });
    WAIT_TRUE(probed, kWaitMs);
    QTest::qWait(0);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(state.Server.SelectedServerName, QStringLiteral("s0"));
    EXPECT_EQ(state.Server.SelectedServerId, 101);
}

TEST_F(ServerSelectTest, ComboBoxCarriesValuesToo)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("s0"), QVariant::fromValue(*NodeServer(Node(0))));
    combo.setCurrentIndex(0);

    select->ServerComboboxChange(&combo, true); // the start-up checks still run
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(selections, 0);

    select->ServerComboboxChange(&combo, false);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(state.Server.SelectedServerId, 101);
    EXPECT_EQ(state.Server.SelectedServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(link.ConnectList().Count(), 0);

    QComboBox empty;
    select->ServerComboboxChange(&empty, false);
    EXPECT_EQ(statuses.last(), QStringLiteral("请选择服务器..."));
    EXPECT_EQ(selections, 1);
}

} // namespace
