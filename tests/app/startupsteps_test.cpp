// The start-up steps: the client folder and launcher copy, the steps in order, the early end when
// the catalogue fails (and the retry from there) or the launcher is replaced, and the archive check.
#include "app/startup.h"
#include "app/startupsteps.h"
#include "catalogue/serverinfo.h"
#include "common/testutil.h"
#include "install/clientfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// The same folders and channel as the flow tests, but each step is a work maker run by a
// TWorkSequence. catalogueOk_ and replaced_ decide the outcomes, and holdNext_ with held_ let a
// test keep one step open.
class StartupStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        own_ = dir_.filePath(QStringLiteral("downloads/Vantor-launcher"));
        testutil::WriteFile(own_, "the running launcher");
        works_.Install.OwnPath = own_;
        works_.Install.RegistryFile = dir_.filePath(QStringLiteral("config/registry.ini"));
        works_.Install.Channel = 7;
        works_.Install.AppName = QStringLiteral("Vantor");
        works_.DesktopFolder = dir_.filePath(QStringLiteral("Desktop"));
        works_.State = &state_;
        works_.ServerInfo = &info_;
        // Record steps end at once. Work steps read their outcome only when they end, so a test
        // can change catalogueOk_ before a Resume and the repeated check sees the new value.
        works_.LoadResolutions = Record("LoadResolutions");
        works_.CheckCatalogue = Work("CheckCatalogue", [this] { return catalogueOk_; });
        works_.RunPackage = Record("RunPackage");
        works_.SelfUpdate = Work("SelfUpdate", [this] { return !replaced_; });
        works_.UpdateSysFiles = Work("UpdateSysFiles", [] { return true; });
        // The background update always fails. The first test still expects SetMiniTimer and
        // MonitorOn after it, and a Done end with an Ok result.
        works_.UpdateBgFiles = Work("UpdateBgFiles", [] { return false; }); // a failing flow does not stop the rest
        works_.SetMiniTimer = [this](bool on) { steps_ << QStringLiteral("SetMiniTimer(%1)").arg(on); };
        works_.MonitorOn = Record("MonitorOn");
    }

    std::function<void()> Record(const char *name)
    {
        // name is a string literal, so the captured pointer stays valid.
        return [this, name] { steps_ << QString::fromLatin1(name); };
    }
    // A stand-in for a step that ends later, from the event loop, or when the test says so.
    TWorkMaker Work(const char *name, std::function<bool()> ok)
    {
        // Each call of the maker builds a new TFunctionWork, so a step run again on Resume starts
        // afresh. If holdNext_ is set, the end is stored in held_ instead of called, and holdNext_
        // is cleared so only that one step is held.
        return [this, name, ok] {
            return std::make_unique<TFunctionWork>([this, name, ok](TFunctionWork::TDone done) {
                steps_ << QString::fromLatin1(name);
                // ok() is called when the step ends, not when it starts.
                const auto end = [done, ok] {
                    done(ok() ? TWorkResult::Success() : TWorkResult::Failure(QStringLiteral("stand-in failed")));
                };
                if (holdNext_)
                    held_ = end, holdNext_ = false;
                else
                    end();
            });
        };
    }

    void AddItem(const QString &name, TutDownType type)
    {
        TUpdateItem *item = info_.UpdateItems().Add();
        item->SetFileName(name);
        item->SetUrl(QStringLiteral("http://127.0.0.1/") + name);
        item->SetDownType(type);
        item->SetEnable(true);
    }
    // Runs the steps to their end.
    static void WaitForEnd(TWorkSequence &steps)
    {
        // Up to 6000 waits of 10 ms, about 60 s in total, leaving as soon as IsRunning is false.
        // Each wait runs the event loop, which steps ending from it need.
        QSignalSpy finished(&steps, &TLongWork::Finished);
        for (int i = 0; i < 6000 && steps.IsRunning(); ++i)
            finished.wait(10);
    }

    QString Shortcut() const { return works_.DesktopFolder + QStringLiteral("/Vantor.desktop"); }

    QTemporaryDir dir_;
    QString own_;
    TAppState state_;
    TServerInfo info_;
    TStartupWorks works_;
    QStringList steps_;
    // These flags are read by the Work lambdas while a sequence runs; tests change them before
    // Start or Resume.
    bool catalogueOk_ = true;
    bool replaced_ = false;
    bool holdNext_ = false;
    std::function<void()> held_;
};

TEST_F(StartupStepsTest, FirstStartElsewhereRunsEveryStepInOrderOnce)
{
    AddItem(QStringLiteral("Key.dll"), dtSystem);
    AddItem(QStringLiteral("Bg.jpg"), dtBackground);
    info_.SetEnabledMini(true);
    TWorkSequence startup(StartupSteps(works_));
    startup.Start();
    // A second Start while the sequence runs is expected to change nothing: each step still
    // appears once below.
    startup.Start(); // running: nothing more
    WaitForEnd(startup);
    EXPECT_TRUE(startup.Result().Ok());
    EXPECT_EQ(StartupEnd(startup), TStartupEnd::Done);
    // "SetMiniTimer(1)" follows from SetEnabledMini(true). The file updates run because a dtSystem
    // and a dtBackground item were added.
    EXPECT_EQ(steps_, (QStringList{"LoadResolutions", "CheckCatalogue", "RunPackage", "SelfUpdate", "UpdateSysFiles",
                                   "UpdateBgFiles", "SetMiniTimer(1)", "MonitorOn"}));
    // The folder of channel 7 beside the launcher, remembered, with the launcher copy in it.
    const QString client = dir_.filePath(QStringLiteral("downloads/GameClient7/"));
    EXPECT_EQ(state_.ClientPath, client);
    QString remembered;
    EXPECT_TRUE(ReadRegPath(QLatin1String(clientfolder::kRegistryKey), QStringLiteral("Path7"), remembered,
                            works_.Install.RegistryFile));
    EXPECT_EQ(remembered, client);
    EXPECT_EQ(testutil::ReadFile(client + QStringLiteral("Vantor.exe")), "the running launcher");
    EXPECT_TRUE(testutil::ReadFile(Shortcut()).contains("GameClient7/Vantor.exe"));
    // Resume returns false when a run has ended with every step done.
    EXPECT_FALSE(startup.Resume()) << "nothing to take on after a whole run";
}

TEST_F(StartupStepsTest, FailedCatalogueEndsEarlyAndTheRetryGoesOnFromThere)
{
    catalogueOk_ = false;
    TWorkSequence startup(StartupSteps(works_));
    startup.Start();
    WaitForEnd(startup);
    EXPECT_EQ(StartupEnd(startup), TStartupEnd::NoCatalogue);
    // With the catalogue failing, the sequence ends after CheckCatalogue, with end kind
    // NoCatalogue.
    EXPECT_EQ(steps_, (QStringList{"LoadResolutions", "CheckCatalogue"}));
    EXPECT_FALSE(QFileInfo::exists(Shortcut())) << "no shortcut without a catalogue";

    steps_.clear();
    catalogueOk_ = true;
    // Resume goes on from CheckCatalogue: LoadResolutions is not repeated. A second Resume while
    // that check runs returns false.
    ASSERT_TRUE(startup.Resume());
    EXPECT_FALSE(startup.Resume()) << "one check at a time";
    WaitForEnd(startup);
    EXPECT_EQ(StartupEnd(startup), TStartupEnd::Done);
    // No catalogue items were added, so neither file update runs, and the unset mini flag gives
    // "SetMiniTimer(0)".
    EXPECT_EQ(steps_, (QStringList{"CheckCatalogue", "RunPackage", "SelfUpdate", "SetMiniTimer(0)", "MonitorOn"}));
    EXPECT_TRUE(QFileInfo::exists(Shortcut()));
    EXPECT_FALSE(startup.Resume()) << "once it has succeeded there is nothing to retry";
}

TEST_F(StartupStepsTest, ReplacedLauncherEndsWithoutFinishing)
{
    replaced_ = true;
    TWorkSequence startup(StartupSteps(works_));
    startup.Start();
    WaitForEnd(startup);
    EXPECT_EQ(StartupEnd(startup), TStartupEnd::Replaced);
    // A self-update reporting a replaced launcher ends the sequence with SelfUpdate as its last
    // step and end kind Replaced.
    EXPECT_EQ(steps_.last(), QStringLiteral("SelfUpdate"));
    EXPECT_FALSE(QFileInfo::exists(Shortcut()));
}

TEST_F(StartupStepsTest, ADownloadingStepHoldsTheRestUntilItsEnd)
{
    holdNext_ = false;
    // A copy of the works, so only this test's SelfUpdate is wrapped.
    TStartupWorks works = works_;
    TWorkMaker self = works.SelfUpdate;
    // holdNext_ is set when the self-update's work is made, just before self() builds it, so that
    // work is the one that keeps its end in held_.
    works.SelfUpdate = [this, self] { return holdNext_ = true, self(); };
    TWorkSequence startup(StartupSteps(works));
    QSignalSpy finished(&startup, &TLongWork::Finished);
    startup.Start();
    // Waits until the self-update has stored its end, up to about 60 s.
    for (int i = 0; i < 6000 && !held_; ++i)
        finished.wait(10);
    ASSERT_TRUE(held_);
    // The extra 50 ms lets the event loop run, showing that nothing moves past a held step by
    // itself.
    finished.wait(50); // the event loop runs: still nothing past the self-update
    EXPECT_EQ(steps_.last(), QStringLiteral("SelfUpdate"));
    EXPECT_FALSE(QFileInfo::exists(Shortcut())) << "not while the launcher may still be replaced";
    held_();
    held_(); // an end reported twice moves it on once
    WaitForEnd(startup);
    // Calling held_ twice must give exactly one Finished signal and one MonitorOn.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(steps_.count(QStringLiteral("MonitorOn")), 1);
}

TEST_F(StartupStepsTest, StartedInsideTheClientCopiesNothingAndKeepsTheRegistry)
{
    const QString client = dir_.filePath(QStringLiteral("game/"));
    QDir().mkpath(client + QStringLiteral("mod_launcher"));
    QDir().mkpath(client + QStringLiteral("mod_vesk"));
    testutil::WriteFile(client + QStringLiteral("libcocos2d.dll"), "dll");
    testutil::WriteFile(client + QStringLiteral("start.bin"), "launcher");
    works_.Install.OwnPath = client + QStringLiteral("start.bin");
    TWorkSequence startup(StartupSteps(works_));
    startup.Start();
    WaitForEnd(startup);
    EXPECT_EQ(state_.ClientPath, client);
    EXPECT_FALSE(QFileInfo::exists(client + QStringLiteral("Vantor.exe")));
    // Starting inside the client makes no launcher copy and writes no registry file.
    EXPECT_FALSE(QFileInfo::exists(works_.Install.RegistryFile));
}

TEST(ArchiveLayerAtStart, FailureTellsTheLauncherIsDamaged)
{
    QString caption, text;
    const auto show = [&](const QString &c, const QString &t) { caption = c, text = t; };
    // An empty check function tests the real archive layer. Unlike the flow test, nothing here
    // looks at a terminate request.
    EXPECT_TRUE(CheckArchiveLayerAtStart({}, show)); // the real layer works here
    EXPECT_TRUE(text.isEmpty());

    EXPECT_FALSE(CheckArchiveLayerAtStart([](QString *why) { return *why = QStringLiteral("broken"), false; }, show));
    EXPECT_EQ(caption, QStringLiteral("提示"));
    EXPECT_EQ(text, QStringLiteral("启动登陆器失败，登陆器已损坏。Code(RARDLL)"));
}

} // namespace
