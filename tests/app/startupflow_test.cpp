// The start-up flow: the client folder and launcher copy, its steps in order, the early end when
// the catalogue fails or the launcher is replaced, and the archive check of the first start-up step.
#include "app/startup.h"
#include "app/startupflow.h"
#include "catalogue/serverinfo.h"
#include "common/testutil.h"
#include "install/clientfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Each test gets a fresh temporary folder holding the running launcher under downloads/, plus a
// context for channel 7 that points at the fixture's own state and catalogue. steps_ receives the
// name of every step callback in the order the flow calls it.
class StartupFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The launcher lies in downloads/, outside any client folder, so the tests expect the flow
        // to create downloads/GameClient7/ from this folder and Channel 7.
        own_ = dir_.filePath(QStringLiteral("downloads/Vantor-launcher"));
        testutil::WriteFile(own_, "the running launcher");
        ctx_.Install.OwnPath = own_;
        ctx_.Install.RegistryFile = dir_.filePath(QStringLiteral("config/registry.ini"));
        ctx_.Install.Channel = 7;
        ctx_.Install.AppName = QStringLiteral("Vantor");
        ctx_.DesktopFolder = dir_.filePath(QStringLiteral("Desktop"));
        // The context keeps plain pointers to state_ and info_. Both are fixture fields, so they
        // outlive every flow a test creates.
        ctx_.State = &state_;
        ctx_.ServerInfo = &info_;
    }

    // Every callback only appends its name to steps_. The three waiting steps call their done
    // callback at once, so everything after the catalogue answer runs synchronously inside
    // OnCatalogueChecked. With replaced set, UpdateMySelf reports true, which the
    // replaced-launcher test expects to end in Terminate and not Finish.
    TStartupSteps RecordingSteps(bool replaced = false)
    {
        TStartupSteps s;
        // name is always a string literal, so capturing the pointer in the inner lambda stays
        // valid for the fixture's lifetime.
        auto record = [this](const char *name) { return [this, name] { steps_ << QString::fromLatin1(name); }; };
        s.LoadSettings = record("LoadSettings");
        s.LoadResolutions = record("LoadResolutions");
        s.CheckServerInfo = record("CheckServerInfo");
        s.DoHttp = record("DoHttp");
        s.UpdateMySelf = [this, replaced](std::function<void(bool)> done) {
            steps_ << QStringLiteral("UpdateMySelf");
            done(replaced);
        };
        s.UpdateSysFiles = [this](std::function<void()> done) {
            steps_ << QStringLiteral("UpdateSysFiles");
            done();
        };
        s.UpdateBgFiles = [this](std::function<void()> done) {
            steps_ << QStringLiteral("UpdateBgFiles");
            done();
        };
        // The argument is recorded as well, so "SetMiniTimer(1)" or "SetMiniTimer(0)" shows
        // whether the catalogue's mini flag reached this step.
        s.SetMiniTimer = [this](bool on) { steps_ << QStringLiteral("SetMiniTimer(%1)").arg(on); };
        s.MonitorOn = record("MonitorOn");
        s.Terminate = record("Terminate");
        s.Finish = record("Finish");
        return s;
    }

    // Appends one catalogue entry. With enable set to false, the first test expects the download
    // manager to leave the entry out. The backslash path is expected to come through unchanged.
    void AddItem(const QString &name, TutDownType type, bool enable = true)
    {
        TUpdateItem *item = info_.UpdateItems().Add();
        item->SetFileName(name);
        item->SetUrl(QStringLiteral("http://127.0.0.1/") + name);
        item->SetDownType(type);
        item->SetEnable(enable);
        item->SetPath(QStringLiteral("data\\"));
    }

    // The desktop entry the flow writes. The tests use its presence to tell whether the flow got
    // past the self-update and the catalogue.
    QString Shortcut() const { return ctx_.DesktopFolder + QStringLiteral("/Vantor.desktop"); }

    QTemporaryDir dir_;
    QString own_;
    TAppState state_;
    TServerInfo info_;
    TStartupContext ctx_;
    QStringList steps_;
};

// One enabled and one disabled download item, one system item, one background item and the mini
// flag on, so every optional step has a reason to run.
TEST_F(StartupFlowTest, FirstStartElsewhereRunsEveryStepInOrder)
{
    AddItem(QStringLiteral("Data.pak"), dtDownIfNeed);
    AddItem(QStringLiteral("Off.pak"), dtDownIfNeed, false);
    AddItem(QStringLiteral("Key.dll"), dtSystem);
    AddItem(QStringLiteral("Bg.jpg"), dtBackground);
    info_.SetEnabledMini(true);
    TStartupFlow flow(ctx_, RecordingSteps());

    flow.Run();
    // Run stops after CheckServerInfo and waits for OnCatalogueChecked. The client folder, the
    // registry entry and the launcher copy are already in place at this point.
    EXPECT_EQ(steps_, (QStringList{"LoadSettings", "LoadResolutions", "CheckServerInfo"}));
    // The folder of channel 7 beside the launcher, remembered, with the launcher copy in it.
    const QString client = dir_.filePath(QStringLiteral("downloads/GameClient7/"));
    EXPECT_EQ(state_.ClientPath, client);
    EXPECT_FALSE(flow.InClient());
    QString remembered;
    EXPECT_TRUE(ReadRegPath(QLatin1String(clientfolder::kRegistryKey), QStringLiteral("Path7"), remembered,
                            ctx_.Install.RegistryFile));
    EXPECT_EQ(remembered, client);
    EXPECT_EQ(testutil::ReadFile(client + QStringLiteral("Vantor.exe")), "the running launcher");
    EXPECT_FALSE(QFileInfo::exists(Shortcut())); // not before the catalogue

    steps_.clear();
    // UpdateSysFiles and UpdateBgFiles appear because a dtSystem and a dtBackground item exist. In
    // the failed-catalogue test no items exist and neither step runs. The "1" comes from
    // SetEnabledMini(true).
    flow.OnCatalogueChecked(true);
    EXPECT_EQ(steps_, (QStringList{"DoHttp", "UpdateMySelf", "UpdateSysFiles", "UpdateBgFiles", "SetMiniTimer(1)",
                                   "MonitorOn", "Finish"}));
    EXPECT_TRUE(testutil::ReadFile(Shortcut()).contains("GameClient7/Vantor.exe"));
    // The count is 1: Off.pak is disabled, and Key.dll and Bg.jpg are system and background items.
    // The lookup uses "data.pak" for the item added as "Data.pak", and the path "data\\" is
    // expected unchanged.
    EXPECT_EQ(flow.FileDownManager().Count(), 1);
    ASSERT_TRUE(flow.FileDownManager().FindFile(QStringLiteral("data.pak")));
    EXPECT_EQ(flow.FileDownManager().FindFile(QStringLiteral("data.pak"))->Path, QStringLiteral("data\\"));

    // Only the first answer counts, and the flow runs once.
    steps_.clear();
    // A second answer and a second Run must add no steps, so neither one restarts the flow.
    flow.OnCatalogueChecked(true);
    flow.Run();
    EXPECT_TRUE(steps_.isEmpty());
}

TEST_F(StartupFlowTest, FailedCatalogueEndsTheFlowEarly)
{
    TStartupFlow flow(ctx_, RecordingSteps());
    flow.Run();
    steps_.clear();
    // A failed answer skips DoHttp and the update steps, goes straight to Finish and writes no
    // shortcut.
    flow.OnCatalogueChecked(false);
    EXPECT_EQ(steps_, QStringList{"Finish"});
    EXPECT_FALSE(QFileInfo::exists(Shortcut()));

    // The player's retry checks the catalogue again; its success takes the flow on from there.
    steps_.clear();
    flow.RetryCatalogue();
    // The first retry is still waiting for its answer, so the second one is expected to add no
    // second CheckServerInfo.
    flow.RetryCatalogue(); // one check at a time
    EXPECT_EQ(steps_, QStringList{"CheckServerInfo"});
    flow.OnCatalogueChecked(true);
    // With no catalogue items, neither file update runs. The mini flag was never set, hence
    // "SetMiniTimer(0)". The shortcut appears only now, after a successful answer.
    EXPECT_EQ(steps_, (QStringList{"CheckServerInfo", "DoHttp", "UpdateMySelf", "SetMiniTimer(0)", "MonitorOn",
                                   "Finish"}));
    EXPECT_TRUE(QFileInfo::exists(Shortcut()));
    // Once it has succeeded there is nothing to retry.
    steps_.clear();
    flow.RetryCatalogue();
    EXPECT_TRUE(steps_.isEmpty());
}

TEST_F(StartupFlowTest, ReplacedLauncherEndsWithoutFinishing)
{
    // UpdateMySelf reports true here: the launcher counts as replaced.
    TStartupFlow flow(ctx_, RecordingSteps(true));
    flow.Run();
    steps_.clear();
    flow.OnCatalogueChecked(true);
    // After Terminate, no file update, SetMiniTimer, MonitorOn or Finish runs, and no shortcut is
    // written.
    EXPECT_EQ(steps_, (QStringList{"DoHttp", "UpdateMySelf", "Terminate"}));
    EXPECT_FALSE(QFileInfo::exists(Shortcut()));
}

TEST_F(StartupFlowTest, DownloadingStepsHoldTheFlowUntilTheirEnd)
{
    // The self-update and the update flows end later, from the event loop: the flow waits for
    // each, and an end reported twice moves it on once.
    AddItem(QStringLiteral("Key.dll"), dtSystem);
    AddItem(QStringLiteral("Bg.jpg"), dtBackground);
    TStartupSteps steps = RecordingSteps();
    std::function<void(bool)> selfDone;
    std::function<void()> sysDone, bgDone;
    // The comma operator records the name and stores done in one statement. The stored callbacks
    // are called later by the loop below, outside any call into the flow.
    steps.UpdateMySelf = [&](std::function<void(bool)> done) { steps_ << "UpdateMySelf", selfDone = done; };
    steps.UpdateSysFiles = [&](std::function<void()> done) { steps_ << "UpdateSysFiles", sysDone = done; };
    steps.UpdateBgFiles = [&](std::function<void()> done) { steps_ << "UpdateBgFiles", bgDone = done; };
    TStartupFlow flow(ctx_, steps);
    flow.Run();
    steps_.clear();
    flow.OnCatalogueChecked(true);
    EXPECT_EQ(steps_, (QStringList{"DoHttp", "UpdateMySelf"}));
    EXPECT_FALSE(QFileInfo::exists(Shortcut())); // not while the launcher may still be replaced

    // Each stage ends one held step twice, then checks that only the next step started. This shows
    // that a repeated end is counted once.
    const struct {
        std::function<void()> end;
        QStringList after;
    } stages[] = {
        {[&] { selfDone(false); }, {"UpdateSysFiles"}},
        {[&] { sysDone(); }, {"UpdateBgFiles"}},
        {[&] { bgDone(); }, {"SetMiniTimer(0)", "MonitorOn", "Finish"}},
    };
    for (const auto &stage : stages) {
        steps_.clear();
        stage.end();
        stage.end();
        EXPECT_EQ(steps_, stage.after);
    }
    EXPECT_TRUE(QFileInfo::exists(Shortcut()));
    steps_.clear();
    // Had it been taken, true would mean a replaced launcher and so Terminate. The flow has
    // already reached Finish, and the test expects nothing to be recorded.
    selfDone(true); // a late answer of the self-update changes nothing
    EXPECT_TRUE(steps_.isEmpty());
}

TEST_F(StartupFlowTest, AnswerDuringTheCheckItselfIsTaken)
{
    // The built-in local catalogue answers at once, from inside CheckServerInfo.
    TStartupSteps steps = RecordingSteps();
    // flowPtr is set after construction and before Run, so the nested OnCatalogueChecked reaches
    // the flow while Run is still inside CheckServerInfo.
    TStartupFlow *flowPtr = nullptr;
    steps.CheckServerInfo = [&] {
        steps_ << QStringLiteral("CheckServerInfo");
        flowPtr->OnCatalogueChecked(true);
    };
    TStartupFlow flow(ctx_, steps);
    flowPtr = &flow;
    flow.Run();
    // The answer given during the check must not be lost: DoHttp runs and Finish is still last.
    EXPECT_EQ(steps_.last(), QStringLiteral("Finish"));
    EXPECT_TRUE(steps_.contains(QStringLiteral("DoHttp")));
}

TEST_F(StartupFlowTest, StartedInsideTheClientCopiesNothingAndKeepsTheRegistry)
{
    const QString client = dir_.filePath(QStringLiteral("game/"));
    // A folder holding mod_launcher, mod_vesk and libcocos2d.dll next to the launcher is expected
    // to be recognised as the client folder itself.
    QDir().mkpath(client + QStringLiteral("mod_launcher"));
    QDir().mkpath(client + QStringLiteral("mod_vesk"));
    testutil::WriteFile(client + QStringLiteral("libcocos2d.dll"), "dll");
    testutil::WriteFile(client + QStringLiteral("start.bin"), "launcher");
    ctx_.Install.OwnPath = client + QStringLiteral("start.bin");
    TStartupFlow flow(ctx_, RecordingSteps());
    flow.Run();
    EXPECT_TRUE(flow.InClient());
    EXPECT_EQ(state_.ClientPath, client);
    EXPECT_FALSE(QFileInfo::exists(client + QStringLiteral("Vantor.exe")));
    // Starting inside the client writes no registry file at all and makes no Vantor.exe copy.
    EXPECT_FALSE(QFileInfo::exists(ctx_.Install.RegistryFile));
}

TEST(ArchiveLayerAtStart, FailureTellsTheLauncherIsDamagedAndEnds)
{
    QString caption, text;
    const auto show = [&](const QString &c, const QString &t) { caption = c, text = t; };
    // Clears any terminate request left by an earlier test, so TerminateRequested below reflects
    // only this call.
    ClearTerminateRequest();
    // An empty check function leaves CheckArchiveLayerAtStart to test the real archive layer,
    // which must pass without showing a message.
    EXPECT_TRUE(CheckArchiveLayerAtStart({}, show)); // the real layer works here
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(TerminateRequested());

    // The lambda sets why and returns false through the comma operator. The expected result is a
    // fixed caption and text, and a terminate request.
    EXPECT_FALSE(CheckArchiveLayerAtStart([](QString *why) { return *why = QStringLiteral("broken"), false; }, show));
    EXPECT_EQ(caption, QStringLiteral("提示"));
    EXPECT_EQ(text, QStringLiteral("启动登陆器失败，登陆器已损坏。Code(RARDLL)"));
    EXPECT_TRUE(TerminateRequested());
    // Cleared again so later tests do not inherit the request.
    ClearTerminateRequest();
}

} // namespace
