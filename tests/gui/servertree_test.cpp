// The server tree a catalogue retrieval fills: default selection, bounds, and when it connects.
// (The retrieval itself is tested under tests/catalogue.)
#include "base/values.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "gui/servertree.h"
#include "gui/treeview.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using namespace vantor;

namespace {

// "[group] name name [group] ..." with '*' before the current node.
QString Render(const QTreeWidget &tree)
{
    QStringList out;
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = tree.topLevelItem(g);
        out << QLatin1Char('[') + group->text(0) + QLatin1Char(']');
        for (int s = 0; s < group->childCount(); ++s) {
            const QTreeWidgetItem *node = group->child(s);
            out << (node == tree.currentItem() ? QStringLiteral("*") : QString()) + node->text(0);
        }
    }
    return out.join(QLatin1Char(' '));
}

class Retrieval : public testing::Test {
protected:
    void SetUp() override
    {
        ctx_.ServerInfo = &info_;
        view_.TreeView = &tree_;
        view_.EnableAccountButtons = [this](bool enabled) { buttons_ << enabled; };
    }

    std::unique_ptr<TCatalogueRetrieval> Make(const QString &main, const QString &b1 = QString(),
                                              const QString &b2 = QString())
    {
        ctx_.Addresses = {main, b1, b2};
        auto r = std::make_unique<TCatalogueRetrieval>(ctx_);
        FollowCatalogue(
            *r, [this] { return view_; }, state_);
        return r;
    }
    // The whole check, waited for; its result.
    static bool Check(TCatalogueRetrieval &r)
    {
        QSignalSpy checked(&r, &TCatalogueRetrieval::CatalogueChecked);
        r.CheckServerInfo();
        if (checked.isEmpty() && !checked.wait(60000))
            return false;
        return checked.first().first().toBool();
    }
    TServerInfo info_;
    TuTreeView tree_;
    TCatalogueContext ctx_;
    TAppState state_;
    TServerTreeView view_;
    QList<bool> buttons_;
};

// Default selection, without the network.
struct Selection {
    const char *name;
    int storedId;
    const char *tree;
};

class TreeSelection : public Retrieval, public testing::WithParamInterface<Selection> {};

TEST_P(TreeSelection, DefaultNodeFollowsTheStoredServerId)
{
    const QString doc =
        QStringLiteral(R"({"serverGroup":[{"name":"A","tag":1},{"name":"B","tag":2},{"name":"A","tag":3}],
        "custom":{},"serverData":[
        {"tag":1,"srvid":"12","srvname":"a1","port":"1","state":"1"},
        {"tag":2,"srvid":"202","srvname":"b1","port":"1","state":"2"},
        {"tag":3,"srvid":"12","srvname":"a3","port":"1","state":"0"},
        {"tag":2,"srvid":"7x","srvname":"b2","port":"1","state":"0"},
        {"tag":2,"srvid":"7 ","srvname":"b3","port":"1","state":"0"}]})");
    state_.Server.SelectedServerId = GetParam().storedId; // as the settings file gave it at start

    auto r = Make(QString());
    ASSERT_TRUE(r->LoadServerList(doc).Ok());
    EXPECT_EQ(Render(tree_), QString::fromUtf8(GetParam().tree));
    EXPECT_TRUE(state_.AutoConnectPending) << "set even without a default node";
    EXPECT_EQ(buttons_, QList<bool>{false});
}

INSTANTIATE_TEST_SUITE_P(Table, TreeSelection,
                         testing::Values(Selection{"FirstWhenNoneStored", 0, "[A] *a1-新服 a3 [B] b1-畅通 b2 b3"},
                                         Selection{"ById", 202, "[A] a1-新服 a3 [B] *b1-畅通 b2 b3"},
                                         Selection{"LastOfDuplicateIds", 12, "[A] a1-新服 *a3 [B] b1-畅通 b2 b3"},
                                         Selection{"UnknownIdSelectsNothing", 999, "[A] a1-新服 a3 [B] b1-畅通 b2 b3"},
                                         Selection{"NonNumericIdsNeverMatch", 7, "[A] a1-新服 a3 [B] b1-畅通 b2 b3"}),
                         [](const testing::TestParamInfo<Selection> &i) { return std::string(i.param.name); });

// The tree shows at most kMaxTreeNodes nodes (group nodes too): the servers past it stay in the
// catalogue without a node, a group node never stands without a server, and the rest works as
// before (the first server is selected).
TEST_F(Retrieval, TreeNodesStopAtTheBound)
{
    const int perGroup = kMaxTreeNodes / 2;
    for (int i = 0; i < 3 * perGroup; ++i) {
        TServerItem *item = info_.ServerList().Add();
        item->SetGroupName(QStringLiteral("G%1").arg(i / perGroup));
        item->SetDisplayName(QStringLiteral("s%1").arg(i));
    }
    // A last group of one server right at the bound's edge.
    TServerItem *last = info_.ServerList().Add();
    last->SetGroupName(QStringLiteral("Edge"));
    FillServerTree(view_, info_.ServerList(), state_);

    ASSERT_EQ(tree_.topLevelItemCount(), 2);
    EXPECT_EQ(tree_.topLevelItem(0)->childCount(), perGroup);
    EXPECT_EQ(tree_.topLevelItem(1)->childCount(), kMaxTreeNodes - perGroup - 2);
    EXPECT_EQ(tree_.currentItem(), tree_.topLevelItem(0)->child(0));
    EXPECT_TRUE(state_.AutoConnectPending);
    EXPECT_EQ(info_.ServerList().Count(), 3 * perGroup + 1) << "the catalogue keeps every server";

    // A tree within the bound shows every node.
    info_.Clear();
    for (int i = 0; i < 3; ++i)
        info_.ServerList().Add()->SetGroupName(QStringLiteral("G"));
    FillServerTree(view_, info_.ServerList(), state_);
    EXPECT_EQ(tree_.topLevelItemCount(), 1);
    EXPECT_EQ(tree_.topLevelItem(0)->childCount(), 3);
}

// The built-in local entries: the web pane opens once, the first server is selected, the
// account buttons wait for the connection, the splash window is to connect.
TEST_F(Retrieval, LocalEntriesFillTheTree)
{
    int webPane = 0;
    view_.OpenWebPane = [&] { ++webPane; };
    auto r = Make(QStringLiteral("local"));
    EXPECT_TRUE(Check(*r));
    EXPECT_EQ(Render(tree_), QStringLiteral("[本地测试] *本地测试(127.0.0.1:7000) 本地测试(192.168.0.1:7000) "
                                            "本地测试(192.168.1.1:7000)"));
    QStringList hosts;
    for (int i = 0; i < tree_.topLevelItem(0)->childCount(); ++i) {
        const std::optional<TSelectedServer> s = NodeServer(tree_.topLevelItem(0)->child(i));
        ASSERT_TRUE(s.has_value());
        hosts << QStringLiteral("%1:%2").arg(s->SelectedServerHost).arg(s->SelectedServerPort);
        EXPECT_FALSE(s->HasServerId);
    }
    EXPECT_FALSE(NodeServer(tree_.topLevelItem(0)).has_value()) << "a group node carries no server";
    // Present for players on a local network; never dialled here.
    EXPECT_EQ(hosts, (QStringList{"127.0.0.1:7000", "192.168.0.1:7000", "192.168.1.1:7000"}));
    EXPECT_EQ(webPane, 1);
    EXPECT_EQ(buttons_, QList<bool>{false});
    EXPECT_TRUE(state_.AutoConnectPending);
}

TEST_F(Retrieval, DisabledTreeOrNoTreeLeavesAutoConnectOff)
{
    auto r = Make(QStringLiteral("local"));
    tree_.setEnabled(false);
    EXPECT_TRUE(Check(*r));
    EXPECT_EQ(tree_.topLevelItemCount(), 1);
    EXPECT_FALSE(state_.AutoConnectPending);

    info_.Clear();
    view_.TreeView = nullptr;
    auto bare = Make(QStringLiteral("local"));
    EXPECT_TRUE(Check(*bare));
    EXPECT_FALSE(state_.AutoConnectPending);
    EXPECT_EQ(buttons_, QList<bool>{false}) << "only the first run had a tree";
}

} // namespace
