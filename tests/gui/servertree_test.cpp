// The catalogue retrieval against the real simulator on 127.0.0.1, and the server tree it fills.
#include "common/simprocess.h"

#include "base/settings.h"
#include "base/values.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "common/testutil.h"
#include "gui/servertree.h"
#include "gui/treeview.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantor;

namespace {

const QString kMainFailed = QStringLiteral("N:获取主服务器列表信息失败,正在尝试获取1号备用列表");
const QString kBackup1Failed = QStringLiteral("N:获取1号备用服务器列表信息失败,正在尝试获取2号备用列表");
const QString kBackup2Failed = QStringLiteral("N:无法获取服务器列表...");
const QString kNoList = QStringLiteral("E:获取登陆器列表失败...");
const QString kListKnown = QStringLiteral("N:更新登陆器列表完成...");
const QString kFetchStarted = QStringLiteral("N:开始请求服务器列表信息");
const QString kFetchDone = QStringLiteral("N:服务器列表信息获取完毕");
const QString kDemoTree = QStringLiteral("[电信专区] *龙城-新服 苍月-爆满 [网通专区] 沙城-畅通 白日门-维护 比奇");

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
    static void SetUpTestSuite() { sim_ = StartSuiteSimulator(); }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_GT(sim_->Port(), 0);
        ASSERT_TRUE(sim_->Reset());
        ASSERT_TRUE(dir_.isValid());
        ctx_.ServerInfo = &info_;
        ctx_.State = &state_;
        ctx_.Print = [this](TMessageType t, const QString &m) {
            messages_ << (t == mtError     ? QStringLiteral("E:")
                          : t == mtWarning ? QStringLiteral("W:")
                                           : QStringLiteral("N:")) +
                             m;
        };
        view_.TreeView = &tree_;
        view_.EnableAccountButtons = [this](bool enabled) { buttons_ << enabled; };
        ctx_.SettingsPath = dir_.filePath(QStringLiteral("settings.ini"));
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
    static bool RequestModList(TCatalogueRetrieval &r, const QString &address)
    {
        QSignalSpy done(&r, &TCatalogueRetrieval::ModListFinished);
        r.RequestModList(address);
        if (done.isEmpty() && !done.wait(60000))
            return false;
        return done.first().first().toBool();
    }
    // Waits for the server-list worker's result; false when none came.
    static bool WaitForList(TCatalogueRetrieval &r, QSignalSpy &spy, bool *ok)
    {
        if (spy.isEmpty() && !spy.wait(30000))
            return false;
        *ok = spy.first().first().toBool();
        return !r.SrvListFetchRunning() || QTest::qWaitFor([&] { return !r.SrvListFetchRunning(); }, 10000);
    }
    QString Closed() const { return QStringLiteral("http://127.0.0.1:%1/modinfo.json").arg(ClosedLoopbackPort()); }

    static TSimProcess *sim_;
    QTemporaryDir dir_;
    TServerInfo info_;
    TuTreeView tree_;
    TCatalogueContext ctx_;
    TAppState state_;
    TServerTreeView view_;
    QStringList messages_;
    QList<bool> buttons_;
};
TSimProcess *Retrieval::sim_ = nullptr;

TEST_F(Retrieval, LocalBranchMakesNoRequestAndListsTheBuiltInServers)
{
    for (const QString &main : {QStringLiteral("local"), QString()}) {
        SCOPED_TRACE(main.toStdString());
        info_.Clear();
        int webPane = 0;
        view_.OpenWebPane = [&] { ++webPane; };
        auto r =
            Make(main, sim_->Url(QStringLiteral("/b1/modinfo.json")), sim_->Url(QStringLiteral("/b2/modinfo.json")));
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
        EXPECT_EQ(info_.ResFolder(), QStringLiteral("VantorResource\\"));
        EXPECT_TRUE(state_.AutoConnectPending);
        EXPECT_EQ(webPane, 1);
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(r->SrvListFetchRunning());
        EXPECT_TRUE(sim_->Hits().isEmpty());
    }
}

TEST_F(Retrieval, UnreachableMainAndEmptyBackupsShowThreeMessagesThenTheFailureWithItsCause)
{
    auto r = Make(Closed());
    EXPECT_FALSE(Check(*r));
    ASSERT_EQ(messages_.size(), 4);
    EXPECT_EQ(messages_.mid(0, 3), (QStringList{kMainFailed, kBackup1Failed, kBackup2Failed}));
    EXPECT_TRUE(messages_[3].startsWith(kNoList + QStringLiteral(" (无法访问服务器: "))) << messages_[3].toStdString();
    EXPECT_EQ(r->FailedStage(), TCatalogueRetrieval::TFailedStage::ModInfo);
    EXPECT_FALSE(r->SrvListFetchRunning());
    EXPECT_EQ(tree_.topLevelItemCount(), 0);
    EXPECT_FALSE(state_.AutoConnectPending);
}

TEST_F(Retrieval, MainAnsweringNonJsonFailsWithoutTryingTheBackups)
{
    ASSERT_TRUE(sim_->SetFault(QStringLiteral("/main/modinfo.json"), {{"body", "notjson"}}));
    auto r = Make(sim_->Url(QStringLiteral("/main/modinfo.json")), sim_->Url(QStringLiteral("/b1/modinfo.json")),
                  sim_->Url(QStringLiteral("/b2/modinfo.json")));
    EXPECT_FALSE(Check(*r));
    EXPECT_EQ(messages_, QStringList{kNoList + QStringLiteral(" (返回的不是服务器列表)")});
    EXPECT_EQ(sim_->HitsOf(QStringLiteral("/main/modinfo.json")), 1);
    EXPECT_EQ(sim_->HitsOf(QStringLiteral("/b1/modinfo.json")), 0);
    EXPECT_EQ(sim_->HitsOf(QStringLiteral("/b2/modinfo.json")), 0);
}

// Each way the catalogue fails says why after the usual text, followed by the hint how to try
// again; a second check once the fault is gone succeeds.
TEST_F(Retrieval, FailedCatalogueTellsTheCauseAndASecondCheckSucceeds)
{
    const struct {
        const char *name;
        QJsonObject fault; // on the main address; empty: the address is a closed port
        QString cause;
    } cases[] = {
        {"unreachable", {}, QStringLiteral("无法访问服务器: ")},
        {"server error", {{"status", 503}}, QStringLiteral("服务器出错 (HTTP 503)")},
        {"an HTML page", {{"body", "notjson"}}, QStringLiteral("返回的不是服务器列表")},
        {"not found", {{"status", 404}}, QStringLiteral("地址不存在 (HTTP 404)")}, // then had: last
    };
    ctx_.FailureHint = QStringLiteral("点击此处重试");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim_->Reset());
        messages_.clear();
        const QString path = QStringLiteral("/main/modinfo.json");
        if (!c.fault.isEmpty())
            ASSERT_TRUE(sim_->SetFault(path, c.fault));
        auto r = Make(c.fault.isEmpty() ? Closed() : sim_->Url(path));
        EXPECT_FALSE(Check(*r));
        ASSERT_FALSE(messages_.isEmpty());
        const QString last = messages_.last();
        EXPECT_TRUE(last.startsWith(kNoList + QStringLiteral(" (") + c.cause)) << last.toStdString();
        EXPECT_TRUE(last.endsWith(QStringLiteral(") 点击此处重试"))) << last.toStdString();
        EXPECT_EQ(r->FailedStage(), TCatalogueRetrieval::TFailedStage::ModInfo);
        if (&c != &cases[std::size(cases) - 1])
            continue; // a catalogue once had stays had for the cases after it
        ASSERT_TRUE(sim_->Reset());
        messages_.clear();
        QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
        EXPECT_TRUE(Check(*r));
        EXPECT_EQ(messages_, QStringList{kListKnown});
        EXPECT_EQ(r->FailedStage(), TCatalogueRetrieval::TFailedStage::None);
        bool ok = false;
        ASSERT_TRUE(WaitForList(*r, done, &ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(Render(tree_), kDemoTree);
    }
}

TEST_F(Retrieval, MainFailingLeadsToTheFirstBackupAndTheTreeFills)
{
    struct Case {
        const char *name;
        QJsonObject fault;
        bool rawPort = false; // the main address on the simulator's raw port (header faults)
    };
    const Case cases[] = {
        {"status 500", {{"status", 500}}},
        {"50 MB body", {{"pad", 50 * 1024 * 1024}}},
        {"stalled", {{"delay_ms", 40000}}},
        // Broken and hostile answers of the bad-input campaign: each a failed fetch.
        {"brotli and 400 KB after it", {{"rule", "encoding=br,pad=400000"}}},
        {"invalid body labelled brotli", {{"rule", "encoding=br-invalid"}}},
        {"trickling past the deadline", {{"rule", "trickle=100"}}},
        {"shorter than its length", {{"rule", "cut=20"}}},
        {"header cut off", {{"rule", "header=cut:100000"}}, true},
        {"header of 2,000 lines", {{"rule", "header=lines:2000"}}, true},
        {"no HTTP at all", {{"rule", "header=junk"}}, true},
    };
    // The limits hold for every fetch of the retrieval, the good ones too: they leave a loaded
    // machine room for those, and the stall and the trickle still run into them.
    ctx_.Limits.StallTimeoutMs = 5000;
    ctx_.Limits.OverallTimeoutMs = 10000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim_->Reset());
        ASSERT_TRUE(sim_->SetFault(QStringLiteral("/main/modinfo.json"), c.fault));
        messages_.clear();
        buttons_.clear();
        tree_.clear();
        state_.AutoConnectPending = false;
        const QString main = c.rawPort ? sim_->RawUrl(QStringLiteral("/main/modinfo.json"))
                                       : sim_->Url(QStringLiteral("/main/modinfo.json"));
        auto r =
            Make(main, sim_->Url(QStringLiteral("/b1/modinfo.json")), sim_->Url(QStringLiteral("/b2/modinfo.json")));
        QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
        EXPECT_TRUE(Check(*r));
        EXPECT_EQ(messages_, (QStringList{kMainFailed, kListKnown}));
        EXPECT_EQ(info_.Modinfo().ServerLstUrl(), sim_->Url(QStringLiteral("/srvlist.json")))
            << "the demo mod info points back at the simulator";

        bool ok = false;
        ASSERT_TRUE(WaitForList(*r, done, &ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(messages_, (QStringList{kMainFailed, kListKnown, kFetchStarted, kFetchDone}));
        EXPECT_EQ(Render(tree_), kDemoTree);
        EXPECT_EQ(buttons_, QList<bool>{false});
        EXPECT_TRUE(state_.AutoConnectPending);
        EXPECT_EQ(sim_->HitsOf(QStringLiteral("/b1/modinfo.json")), 1);
        EXPECT_EQ(sim_->HitsOf(QStringLiteral("/b2/modinfo.json")), 0);
        EXPECT_EQ(sim_->HitsOf(QStringLiteral("/srvlist.json")), 1);
    }
}

TEST_F(Retrieval, ServerListFailuresAreShownWithTheirCauseAndLeaveTheTreeEmpty)
{
    const struct {
        const char *name;
        QJsonObject fault;
        QString cause;
    } cases[] = {
        {"status 404", {{"status", 404}}, QStringLiteral("地址不存在 (HTTP 404)")},
        {"50 MB body", {{"pad", 50 * 1024 * 1024}}, QString()},
        {"stalled", {{"delay_ms", 40000}}, QString()},
        {"brotli and 400 KB after it", {{"rule", "encoding=br,pad=400000"}}, QString()},
        {"invalid body labelled brotli", {{"rule", "encoding=br-invalid"}}, QString()},
        {"trickling past the deadline", {{"rule", "trickle=100"}}, QString()},
        {"shorter than its length", {{"rule", "cut=20"}}, QString()},
    };
    // The limits hold for every fetch of the retrieval, the good ones too: they leave a loaded
    // machine room for those, and the stall and the trickle still run into them.
    ctx_.Limits.StallTimeoutMs = 5000;
    ctx_.Limits.OverallTimeoutMs = 10000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim_->Reset());
        ASSERT_TRUE(sim_->SetFault(QStringLiteral("/srvlist.json"), c.fault));
        messages_.clear();
        auto r = Make(sim_->Url(QStringLiteral("/modinfo.json")));
        QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
        EXPECT_TRUE(Check(*r));
        bool ok = true;
        ASSERT_TRUE(WaitForList(*r, done, &ok));
        EXPECT_FALSE(ok);
        QCoreApplication::processEvents(); // the start message, had it not been overtaken
        EXPECT_TRUE(messages_.last().startsWith(QStringLiteral("E:下载服务器列表信息失败 (") + c.cause))
            << messages_.last().toStdString();
        EXPECT_EQ(r->FailedStage(), TCatalogueRetrieval::TFailedStage::ServerList);
        EXPECT_EQ(tree_.topLevelItemCount(), 0);
        EXPECT_EQ(info_.ServerList().Count(), 0);
    }
    // Fetched again once the fault is gone: the tree fills.
    ASSERT_TRUE(sim_->Reset());
    messages_.clear();
    auto r = Make(sim_->Url(QStringLiteral("/modinfo.json")));
    ASSERT_TRUE(sim_->SetFault(QStringLiteral("/srvlist.json"), {{"status", 404}}));
    QSignalSpy first(r.get(), &TCatalogueRetrieval::ServerListFinished);
    EXPECT_TRUE(Check(*r));
    bool ok = true;
    ASSERT_TRUE(WaitForList(*r, first, &ok));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(sim_->Reset());
    QSignalSpy again(r.get(), &TCatalogueRetrieval::ServerListFinished);
    r->DownLoadSrvList(info_.Modinfo().ServerLstUrl());
    ASSERT_TRUE(WaitForList(*r, again, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(r->FailedStage(), TCatalogueRetrieval::TFailedStage::None);
    EXPECT_EQ(Render(tree_), kDemoTree);
}

TEST_F(Retrieval, DocumentsFromAFolder)
{
    // Rejected documents: a mod info without "modData" fails its attempt; a server list without
    // "custom" is dropped after the fetch.
    QTemporaryDir docs;
    ASSERT_TRUE(docs.isValid());
    const QByteArray list = R"({"srvRoot":"x","serverGroup":[{"name":"G","tag":1}],"custom":{},
        "serverData":[{"tag":1,"srvid":"1","srvname":"own","srvip":"127.0.0.1","port":"${SIM_PORT:http}","state":2}]})";
    ASSERT_TRUE(
        testutil::WriteFile(docs.filePath("modinfo.json"), R"({"modData":[{"srvlist":"${SIM_BASE}/srvlist.json"}]})"));
    ASSERT_TRUE(testutil::WriteFile(docs.filePath("srvlist.json"), list));
    ASSERT_TRUE(testutil::WriteFile(docs.filePath("nomod/modinfo.json"), R"({"resVer":"1"})"));
    ASSERT_TRUE(testutil::WriteFile(docs.filePath("bad/modinfo.json"),
                                    R"({"modData":[{"srvlist":"${SIM_BASE}/bad/srvlist.json"}]})"));
    ASSERT_TRUE(testutil::WriteFile(
        docs.filePath("bad/srvlist.json"),
        R"({"serverGroup":[{"name":"G","tag":1}],"serverData":[{"tag":1,"port":"1","state":"1"}]})"));
    TSimProcess folder;
    QString error;
    ASSERT_TRUE(folder.Start({QStringLiteral("--docs"), docs.path()}, &error)) << error.toStdString();

    {
        auto r = Make(folder.Url(QStringLiteral("/nomod/modinfo.json")), folder.Url(QStringLiteral("/modinfo.json")));
        QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
        EXPECT_TRUE(Check(*r));
        EXPECT_EQ(messages_, (QStringList{kMainFailed, kListKnown}));
        bool ok = false;
        ASSERT_TRUE(WaitForList(*r, done, &ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(Render(tree_), QStringLiteral("[G] *own-畅通"));
        const std::optional<TSelectedServer> s = NodeServer(tree_.currentItem());
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->SelectedServerPort, folder.Port());
    }
    {
        messages_.clear();
        auto r = Make(folder.Url(QStringLiteral("/bad/modinfo.json")));
        QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
        EXPECT_TRUE(Check(*r));
        EXPECT_EQ(tree_.topLevelItemCount(), 0) << "a new mod info drops the tree built on the old catalogue";
        bool ok = true;
        ASSERT_TRUE(WaitForList(*r, done, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(messages_, (QStringList{kListKnown, kFetchStarted,
                                          QStringLiteral("E:下载服务器列表信息失败 (返回的不是服务器列表)")}));
        EXPECT_EQ(tree_.topLevelItemCount(), 0);
    }
    EXPECT_EQ(folder.Stop(), 0) << "the simulator stops cleanly on SIGTERM";
}

TEST_F(Retrieval, SlowAnswerAfterTheConnectionIsNoConnectTimeout)
{
    // The connect limit ends once the request is out; a slow answer is governed by the stall limit.
    ctx_.Limits.ConnectTimeoutMs = 2000; // room for the connection itself on a loaded machine
    ctx_.Limits.StallTimeoutMs = 60000;
    ASSERT_TRUE(sim_->SetFault(QStringLiteral("/main/modinfo.json"), {{"delay_ms", 6000}}));
    auto r = Make(sim_->Url(QStringLiteral("/main/modinfo.json")));
    QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
    EXPECT_TRUE(RequestModList(*r, sim_->Url(QStringLiteral("/main/modinfo.json"))));
    bool ok = false;
    ASSERT_TRUE(WaitForList(*r, done, &ok));
    EXPECT_TRUE(ok);
}

TEST_F(Retrieval, DestroyingWhileTheServerListIsFetchedCancelsTheWorker)
{
    ASSERT_TRUE(sim_->SetFault(QStringLiteral("/srvlist.json"), {{"delay_ms", 20000}}));
    auto r = Make(sim_->Url(QStringLiteral("/modinfo.json")));
    EXPECT_TRUE(Check(*r));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->HitsOf(QStringLiteral("/srvlist.json")) == 1; }, 10000));
    EXPECT_TRUE(r->SrvListFetchRunning());
    r.reset(); // must neither hang for the delay nor crash
    EXPECT_EQ(tree_.topLevelItemCount(), 0);
}

// Default selection and the order of display defaults and settings, without the network.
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
    state_.Server.SelectedServerId = GetParam().storedId;
    state_.Display.DispFullScreen = true; // stored choice; the catalogue's default is windowed
    ASSERT_TRUE(SaveSettingsTo(ctx_.SettingsPath, state_));
    state_.Server.SelectedServerId = 0;
    state_.Display.DispFullScreen = false;

    auto r = Make(QString());
    r->LoadServerList(doc);
    EXPECT_EQ(Render(tree_), QString::fromUtf8(GetParam().tree));
    EXPECT_TRUE(state_.AutoConnectPending) << "set even without a default node";
    EXPECT_TRUE(state_.Display.DispFullScreen) << "the settings file is read after the catalogue's display defaults";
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

TEST_F(Retrieval, ModInfoStreamIsReadFromTheStart)
{
    auto r = Make(QString());
    QByteArray text = R"({"modData":[{"srvlist":""}]})";
    QBuffer stream(&text);
    stream.open(QIODevice::ReadOnly);
    stream.seek(text.size());
    r->LoadModInfo(stream);
    EXPECT_TRUE(info_.Modinfo().ServerLstUrl().isEmpty());
    EXPECT_FALSE(r->SrvListFetchRunning()) << "no address, no worker";

    // Operators also publish UTF-8; read in the ANSI code page, only the stored-only texts suffer.
    QByteArray utf8 = QStringLiteral(R"({"modData":[{"name":"龙","srvlist":"%1"}]})")
                          .arg(sim_->Url(QStringLiteral("/srvlist.json")))
                          .toUtf8();
    QBuffer utf8Stream(&utf8);
    utf8Stream.open(QIODevice::ReadOnly);
    QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
    r->LoadModInfo(utf8Stream);
    EXPECT_EQ(info_.Modinfo().ServerLstUrl(), sim_->Url(QStringLiteral("/srvlist.json")));
    bool ok = false;
    ASSERT_TRUE(WaitForList(*r, done, &ok));
    EXPECT_TRUE(ok);

    QByteArray missing = R"({"resVer":"1"})";
    QBuffer bad(&missing);
    bad.open(QIODevice::ReadOnly);
    EXPECT_ANY_THROW(r->LoadModInfo(bad));
}

} // namespace
