// The catalogue retrieval against the real simulator on 127.0.0.1: the main address and its
// backups, the messages on the status line, the server list fetched after the mod info, and what
// the catalogue holds afterwards. Filling the tree from it is the window's part (tests/gui).
#include "catalogue/groupservers.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "common/simprocess.h"
#include "common/testutil.h"
#include "net/http/httpfaults.h"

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
// The simulator's demo catalogue, in tree order.
const QString kDemoCatalogue = QStringLiteral("[电信专区] 龙城-新服 苍月-爆满 [网通专区] 沙城-畅通 白日门-维护 比奇");

// "[group] name name [group] ..." in the order the tree shows the catalogue.
QString Render(const TServerInfo &info)
{
    QStringList out;
    for (const TServerTreeEntry &e : GroupServers(info.ServerList()))
        out << (e.IsHeader() ? QLatin1Char('[') + e.group + QLatin1Char(']')
                             : e.server->DisplayName() + e.server->StateText());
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
        ctx_.ServerInfo = &info_;
        ctx_.Print = [this](TMessageType t, const QString &m) {
            messages_ << (t == mtError     ? QStringLiteral("E:")
                          : t == mtWarning ? QStringLiteral("W:")
                                           : QStringLiteral("N:")) +
                             m;
        };
    }

    std::unique_ptr<TCatalogueRetrieval> Make(const QString &main, const QString &b1 = QString(),
                                              const QString &b2 = QString())
    {
        ctx_.Addresses = {main, b1, b2};
        auto r = std::make_unique<TCatalogueRetrieval>(ctx_);
        loaded_ = 0;
        cleared_ = 0;
        QObject::connect(r.get(), &TCatalogueRetrieval::Loaded, [this] { ++loaded_; });
        QObject::connect(r.get(), &TCatalogueRetrieval::Clearing, [this] { ++cleared_; });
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
    // Waits for the server-list fetch's result; false when none came.
    static bool WaitForList(TCatalogueRetrieval &r, QSignalSpy &spy, bool *ok)
    {
        if (spy.isEmpty() && !spy.wait(60000))
            return false;
        *ok = spy.first().first().toBool();
        return !r.SrvListFetchRunning() || QTest::qWaitFor([&] { return !r.SrvListFetchRunning(); }, 10000);
    }
    QString Closed() const { return QStringLiteral("http://127.0.0.1:%1/modinfo.json").arg(ClosedLoopbackPort()); }

    static TSimProcess *sim_;
    TServerInfo info_;
    TCatalogueContext ctx_;
    QStringList messages_;
    int loaded_ = 0;  // Loaded signals of the last retrieval made
    int cleared_ = 0; // Clearing signals of the last retrieval made
};
TSimProcess *Retrieval::sim_ = nullptr;

TEST_F(Retrieval, LocalBranchMakesNoRequestAndListsTheBuiltInServers)
{
    for (const QString &main : {QStringLiteral("local"), QString()}) {
        SCOPED_TRACE(main.toStdString());
        info_.Clear();
        auto r =
            Make(main, sim_->Url(QStringLiteral("/b1/modinfo.json")), sim_->Url(QStringLiteral("/b2/modinfo.json")));
        EXPECT_TRUE(Check(*r));
        EXPECT_EQ(Render(info_), QStringLiteral("[本地测试] 本地测试(127.0.0.1:7000) 本地测试(192.168.0.1:7000) "
                                                "本地测试(192.168.1.1:7000)"));
        QStringList hosts;
        for (int i = 0; i < info_.ServerList().Count(); ++i) {
            const TServerItem *s = info_.ServerList().GetItem(i);
            hosts << QStringLiteral("%1:%2").arg(s->Host()).arg(s->Port());
            EXPECT_TRUE(s->Srvid().isEmpty());
        }
        // Present for players on a local network; never dialled here.
        EXPECT_EQ(hosts, (QStringList{"127.0.0.1:7000", "192.168.0.1:7000", "192.168.1.1:7000"}));
        EXPECT_EQ(info_.ResFolder(), QStringLiteral("VantorResource\\"));
        EXPECT_EQ(loaded_, 1) << "the tree is told to fill";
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
    EXPECT_EQ(info_.ServerList().Count(), 0);
    EXPECT_EQ(loaded_, 0);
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
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(sim_->SetFault(path, c.fault));
        }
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
        EXPECT_EQ(Render(info_), kDemoCatalogue);
    }
}

// Every broken or hostile answer of the HTTP job's table, at the main address: a failed attempt,
// the first backup answers, and the server list it names is loaded.
TEST_F(Retrieval, MainFailingLeadsToTheFirstBackupAndTheCatalogueFills)
{
    // The limits hold for every fetch of the retrieval, the good ones too: they leave a loaded
    // machine room for those, and the stall and the trickle still run into them.
    ctx_.Limits.StallTimeoutMs = 5000;
    ctx_.Limits.OverallTimeoutMs = 10000;
    for (const httpfaults::TCase &c : httpfaults::Cases()) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(sim_->Reset());
        ASSERT_TRUE(sim_->SetFault(QStringLiteral("/main/modinfo.json"), c.Fault));
        messages_.clear();
        info_.Clear();
        const QString main = c.RawPort ? sim_->RawUrl(QStringLiteral("/main/modinfo.json"))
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
        EXPECT_EQ(Render(info_), kDemoCatalogue);
        EXPECT_EQ(loaded_, 1);
        EXPECT_EQ(sim_->HitsOf(QStringLiteral("/b1/modinfo.json")), 1);
        EXPECT_EQ(sim_->HitsOf(QStringLiteral("/b2/modinfo.json")), 0);
        EXPECT_EQ(sim_->HitsOf(QStringLiteral("/srvlist.json")), 1);
    }
}

// The server list's fetch meets the same answers (those of the simulator's web port), and a
// missing document: each failure is shown with its cause and the catalogue stays empty.
TEST_F(Retrieval, ServerListFailuresAreShownWithTheirCauseAndLeaveTheCatalogueEmpty)
{
    struct Case {
        const char *name;
        QJsonObject fault;
        QString cause; // how the status line's text goes on, where a case pins it
    };
    std::vector<Case> cases = {{"status 404", {{"status", 404}}, QStringLiteral("地址不存在 (HTTP 404)")}};
    for (const httpfaults::TCase &c : httpfaults::Cases())
        if (!c.RawPort)
            cases.push_back({c.Name, c.Fault, QString()});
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
        EXPECT_EQ(loaded_, 0);
        EXPECT_EQ(info_.ServerList().Count(), 0);
    }
    // Fetched again once the fault is gone: the catalogue fills.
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
    EXPECT_EQ(Render(info_), kDemoCatalogue);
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
        EXPECT_EQ(Render(info_), QStringLiteral("[G] own-畅通"));
        const TServerItem *s = info_.ServerList().GetItem(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Port(), folder.Port());
    }
    {
        messages_.clear();
        auto r = Make(folder.Url(QStringLiteral("/bad/modinfo.json")));
        QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
        EXPECT_TRUE(Check(*r));
        EXPECT_EQ(cleared_, 1) << "whatever points into the old catalogue is told to let go first";
        EXPECT_EQ(info_.ServerList().Count(), 0) << "a new mod info clears the catalogue";
        bool ok = true;
        ASSERT_TRUE(WaitForList(*r, done, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(messages_, (QStringList{kListKnown, kFetchStarted,
                                          QStringLiteral("E:下载服务器列表信息失败 (返回的不是服务器列表)")}));
        EXPECT_EQ(info_.ServerList().Count(), 0);
        EXPECT_EQ(loaded_, 0);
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
    EXPECT_EQ(info_.ServerList().Count(), 0);
}

TEST_F(Retrieval, ModInfoStreamIsReadFromTheStart)
{
    auto r = Make(QString());
    QByteArray text = R"({"modData":[{"srvlist":""}]})";
    QBuffer stream(&text);
    stream.open(QIODevice::ReadOnly);
    stream.seek(text.size());
    EXPECT_TRUE(r->LoadModInfo(stream).Ok());
    EXPECT_TRUE(info_.Modinfo().ServerLstUrl().isEmpty());
    EXPECT_FALSE(r->SrvListFetchRunning()) << "no address, no worker";

    // Operators also publish UTF-8; read in the ANSI code page, only the stored-only texts suffer.
    QByteArray utf8 = QStringLiteral(R"({"modData":[{"name":"龙","srvlist":"%1"}]})")
                          .arg(sim_->Url(QStringLiteral("/srvlist.json")))
                          .toUtf8();
    QBuffer utf8Stream(&utf8);
    utf8Stream.open(QIODevice::ReadOnly);
    QSignalSpy done(r.get(), &TCatalogueRetrieval::ServerListFinished);
    EXPECT_TRUE(r->LoadModInfo(utf8Stream).Ok());
    EXPECT_EQ(info_.Modinfo().ServerLstUrl(), sim_->Url(QStringLiteral("/srvlist.json")));
    bool ok = false;
    ASSERT_TRUE(WaitForList(*r, done, &ok));
    EXPECT_TRUE(ok);

    QByteArray missing = R"({"resVer":"1"})";
    QBuffer bad(&missing);
    bad.open(QIODevice::ReadOnly);
    EXPECT_EQ(r->LoadModInfo(bad).Reason, QStringLiteral("mod info without a \"modData\" array"));
}

// A loaded server list hands its display defaults over before the tree is told to fill, so the
// display values are in place for it; a refused one hands over nothing.
TEST_F(Retrieval, ServerListHandsOverItsDisplayDefaultsBeforeLoaded)
{
    auto r = Make(QString());
    QStringList order;
    TDisplayDefaults got;
    got.FullScreen = true; // not the catalogue's
    QObject::connect(r.get(), &TCatalogueRetrieval::DisplayDefaultsLoaded, [&](const TDisplayDefaults &d) {
        order << QStringLiteral("defaults");
        got = d;
    });
    QObject::connect(r.get(), &TCatalogueRetrieval::Loaded, [&] { order << QStringLiteral("loaded"); });
    info_.SetDisplaySize(ds800);
    const QString list = QStringLiteral(R"({"serverGroup":[{"name":"G","tag":1}],"custom":{},
        "serverData":[{"tag":1,"srvname":"a","port":"1","state":"1"}]})");
    EXPECT_TRUE(r->LoadServerList(list).Ok());
    EXPECT_EQ(order, (QStringList{"defaults", "loaded"}));
    EXPECT_FALSE(got.FullScreen);
    EXPECT_EQ(got.DisplaySize, ds800);
    EXPECT_EQ(Render(info_), QStringLiteral("[G] a-新服"));

    order.clear();
    EXPECT_EQ(r->LoadServerList(QStringLiteral(R"({"serverGroup":[],"serverData":[]})")).Reason,
              QStringLiteral(R"(server list without "custom")"));
    EXPECT_TRUE(order.isEmpty());
}

} // namespace
