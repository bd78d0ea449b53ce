// The package run's display: texts, colours and bar positions from what the run reports, the end
// (bars filled, worker freed, tree enabled), and a real run against the simulator's mirror.
#include "archive/archivefixture.h"
#include "common/simprocess.h"
#include "common/testutil.h"
#include "gui/controls.h"
#include "gui/selpath.h"
#include "gui/upgradedisplay.h"
#include "ui_selpath.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// The controls struct points at the fixture's own widgets. `display_` is declared after
// `manager_`, so it is destroyed first.
class UpgradeDisplayTest : public ::testing::Test {
protected:
    UpgradeDisplayTest()
    {
        controls_.CurBar = &cur_;
        controls_.AllBar = &all_;
        controls_.Label = &label_;
        controls_.Tree = &tree_;
        // A 0..0 range is what the end of a run must turn into a full bar, checked in
        // EndFillsTheBars...
        cur_.setRange(0, 0); // as the skin makes them
        all_.setRange(0, 0);
    }
    // A run of `ctx` and its display.
    void Make(const TDownContext &ctx = TDownContext())
    {
        // The old display goes before its manager is replaced, so it never outlives the manager it
        // watches.
        display_.reset();
        manager_ = std::make_unique<TDownManager>(ctx);
        display_ = std::make_unique<TUpgradeDisplay>(manager_.get());
        display_->SetControls(controls_);
    }
    void Open() { display_->OpenDown(controls_); }
    QColor LabelColour() const { return label_.palette().color(QPalette::WindowText); }

    TuCurProgressBar cur_;
    TuAllProgressBar all_;
    TuInfLable label_;
    QTreeWidget tree_;
    TUpgradeControls controls_;
    std::unique_ptr<TDownManager> manager_;
    std::unique_ptr<TUpgradeDisplay> display_;
};

TEST_F(UpgradeDisplayTest, TextsColoursAndBarsWhileTheRunGoesOn)
{
    Make();
    struct Case {
        const char *what;
        int index;
        TDownLoadStep step;
        qint64 cur, max;
        QString text;
        QColor colour;
        int overall;
    } cases[] = {
        {"download", 0, dDownLoad, 1572864, 3145728, QStringLiteral("正在下载 mod_vesk.zip (1.50 MB/3.00 MB)"),
         TUpgradeDisplay::kDownloadColour, 0},
        {"unpack", 1, dUnZipFile, 40, 100, QStringLiteral("正在解压缩 mod_vesk_patch.zip (40/100)"),
         TUpgradeDisplay::kDoneColour, 2},
    };
    TPackageState state;
    state.Phase = TPackagePhase::DownLoad;
    state.FileCount = 2;
    // Reported before any package; shown again once no package is current.
    manager_->ReportStatus(QStringLiteral("正在下载更新软件..."));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state.HasCurrent = true;
        state.CurrentIndex = c.index;
        state.FileName = c.index ? QStringLiteral("mod_vesk_patch.zip") : QStringLiteral("mod_vesk.zip");
        state.Step = c.step;
        manager_->ReportState(state);
        manager_->ReportCounts(c.cur, c.max);
        EXPECT_EQ(label_.text(), c.text);
        EXPECT_EQ(LabelColour(), c.colour);
        EXPECT_EQ(cur_.maximum(), c.max);
        EXPECT_EQ(cur_.value(), c.cur);
        EXPECT_EQ(all_.maximum(), 2);
        EXPECT_EQ(all_.value(), c.overall);
    }
    // Between packages the status text shows.
    state.HasCurrent = false;
    // Without a current package the status text replaces the package text, and the overall bar
    // goes back to 0.
    manager_->ReportState(state);
    EXPECT_EQ(label_.text(), QStringLiteral("正在下载更新软件..."));
    EXPECT_EQ(all_.value(), 0);
}

TEST_F(UpgradeDisplayTest, SixtyFourBitCountsKeepTheirProportion)
{
    // 2^30 bytes; 4 GiB and more exceed a progress bar's int range.
    const qint64 gib = qint64(1) << 30;
    struct Case {
        qint64 cur, max;
    } cases[] = {{4 * gib, 5 * gib}, {gib, 3 * gib}, {0, 9 * gib}, {7, 10}};
    for (const Case &c : cases) {
        // A static helper, so it is tried here without a run; the small case 7/10 must keep its
        // proportion as well.
        TUpgradeDisplay::SetBar(&cur_, c.cur, c.max);
        EXPECT_GT(cur_.maximum(), 0);
        EXPECT_NEAR(double(cur_.value()) / cur_.maximum(), double(c.cur) / double(c.max), 1e-6);
    }
    // 5 * 2^30 bytes / 2^20 = 5120.00 MB.
    EXPECT_EQ(TUpgradeDisplay::DownloadText(QStringLiteral("a.zip"), 5 * gib, 6 * gib),
              QStringLiteral("正在下载 a.zip (5120.00 MB/6144.00 MB)"));
}

TEST_F(UpgradeDisplayTest, EndFillsTheBarsFreesTheWorkerAndEnablesTheTree)
{
    // Game.exe is there and the mirror cannot be reached: nothing is queued and the run ends.
    QTemporaryDir dir;
    // With the client executable present and no mirror answering, the run has nothing to queue.
    testutil::WriteFile(dir.filePath(QStringLiteral("Game.exe")), "game");
    TDownContext ctx;
    ctx.ClientPath = dir.path() + QLatin1Char('/');
    ctx.WinUrl = QStringLiteral("http://127.0.0.1:%1/client/").arg(ClosedLoopbackPort());
    Make(ctx);
    QSignalSpy closed(display_.get(), &TUpgradeDisplay::Closed);
    Open();
    // The tree is disabled while the run lasts and enabled again when it closes.
    EXPECT_FALSE(tree_.isEnabled());
    EXPECT_TRUE(manager_->IsRunning());
    ASSERT_TRUE(closed.wait(20000));
    EXPECT_EQ(label_.text(), QStringLiteral("更新完成..."));
    EXPECT_EQ(LabelColour(), TUpgradeDisplay::kDoneColour);
    // A range still at 0..0 at the end becomes 0..1 and is set full.
    EXPECT_EQ(cur_.maximum(), 1); // a bar that never had a maximum gets one, and is full
    EXPECT_EQ(cur_.value(), 1);
    EXPECT_EQ(all_.value(), all_.maximum());
    EXPECT_TRUE(tree_.isEnabled());
    EXPECT_FALSE(manager_->IsRunning());
    EXPECT_FALSE(manager_->HasWorker());
    EXPECT_TRUE(manager_->Result().Ok());

    // One run per process: the repair button's second start finds nothing to do.
    Open();
    EXPECT_FALSE(tree_.isEnabled());
    EXPECT_FALSE(manager_->HasWorker());
    ASSERT_TRUE(closed.wait(20000));
    EXPECT_TRUE(tree_.isEnabled());
    EXPECT_EQ(label_.text(), QStringLiteral("更新完成..."));
}

TEST_F(UpgradeDisplayTest, RealRunShowsTheDownloadAndEnds)
{
    QTemporaryDir dir;
    const QString mirror = dir.filePath(QStringLiteral("mirror"));
    // 3 MiB of one byte value, zipped under the name big.bin and served as the client package.
    const QByteArray data(3 << 20, 'p');
    fixture::ArchiveEntry entry;
    entry.name = "big.bin";
    entry.data = data;
    const QByteArray zip = fixture::MakeZip({entry});
    testutil::WriteFile(mirror + QStringLiteral("/mod_vesk.zip"), zip);
    TSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--mirror"), mirror}, &error)) << error.toStdString();
    // The transfer pauses half-way for long enough that the display's timer shows it mid-download
    // on a loaded machine too.
    bool ok = false;
    // The mirror stalls this path for 4000 ms once 1,500,000 bytes have been sent, for one request
    // only, so the transfer is seen half-way.
    sim.Control("POST", QStringLiteral("/_control/mirror-fault"),
                QJsonDocument(QJsonObject{{QStringLiteral("path"), QStringLiteral("/client/mod_vesk.zip")},
                                          {QStringLiteral("stall_ms"), 4000},
                                          {QStringLiteral("stall_after"), 1500000},
                                          {QStringLiteral("count"), 1}})
                    .toJson(),
                &ok);
    ASSERT_TRUE(ok);

    TDownContext ctx;
    ctx.ClientPath = dir.filePath(QStringLiteral("client/"));
    ctx.WinUrl = sim.Base() + QStringLiteral("/client/");
    Make(ctx);
    QStringList seen;
    // Records the label after every progress report, so texts shown mid-run can be checked later.
    QObject::connect(manager_.get(), &TLongWork::ProgressChanged, &label_, [&] { seen << label_.text(); });
    QSignalSpy closed(display_.get(), &TUpgradeDisplay::Closed);
    Open();
    ASSERT_TRUE(closed.wait(120000));
    // At least one download text must show a size above 0.00 MB, which proves the display was
    // refreshed during the transfer.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QString &t) {
        return t.startsWith(QStringLiteral("正在下载 mod_vesk.zip (")) &&
               !t.startsWith(QStringLiteral("正在下载 mod_vesk.zip (0.00"));
    })) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(label_.text(), QStringLiteral("更新完成..."));
    // The package was unpacked into the client folder with its contents intact.
    EXPECT_EQ(testutil::ReadFile(ctx.ClientPath + QStringLiteral("big.bin")), data);
}

// A mirror without the client package (404): the run ends red with the package and the cause,
// the overall bar shows none of one package in place, and no empty package file is left.
TEST_F(UpgradeDisplayTest, MissingPackageEndsRedWithItsCauseAndHonestBars)
{
    QTemporaryDir dir;
    const QString mirror = dir.filePath(QStringLiteral("mirror"));
    // The mirror folder exists but is empty.
    ASSERT_TRUE(QDir().mkpath(mirror)); // holds nothing: every package answers 404
    TSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--mirror"), mirror}, &error)) << error.toStdString();
    TDownContext ctx;
    ctx.ClientPath = dir.filePath(QStringLiteral("client/"));
    ctx.WinUrl = sim.Base() + QStringLiteral("/client/");
    Make(ctx);
    QSignalSpy closed(display_.get(), &TUpgradeDisplay::Closed);
    Open();
    ASSERT_TRUE(closed.wait(60000));
    EXPECT_TRUE(display_->Failed());
    EXPECT_EQ(manager_->State(), TWorkState::Failed);
    EXPECT_TRUE(label_.text().startsWith(QStringLiteral("客户端下载失败: mod_vesk.zip: "))) << label_.text().toStdString();
    EXPECT_TRUE(label_.text().contains(QStringLiteral("404"))) << label_.text().toStdString();
    EXPECT_EQ(LabelColour(), TUpgradeDisplay::kFailedColour);
    // One package was expected and none arrived, so the overall bar reads 0 of 1.
    EXPECT_EQ(all_.maximum(), 1);
    EXPECT_EQ(all_.value(), 0) << "not full: the one package is missing";
    EXPECT_EQ(cur_.value(), 0) << "nothing arrived";
    // A failed download must not leave a zero-byte package behind in the client folder.
    EXPECT_FALSE(QFileInfo::exists(ctx.ClientPath + QStringLiteral("mod_vesk.zip"))) << "no empty file left";
    EXPECT_TRUE(tree_.isEnabled());
}

TEST(SelPath, DefaultFolderOrTheChosenOne)
{
    TAppState state;
    // The 7 becomes the suffix of the default folder name, "GameClient7".
    TFrmSelPath dialog(state, 7);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("游戏目录选择"));
    EXPECT_EQ(dialog.Form().btndefault->text(), QStringLiteral("直接启动游戏"));
    EXPECT_EQ(dialog.Form().btnselpath->text(), QStringLiteral("自定义游戏目录"));

    // The trailing slash on the default path means the folder name is joined without adding
    // another.
    dialog.FDefaultPath = QStringLiteral("/games/");
    dialog.show();
    dialog.Form().btndefault->click();
    EXPECT_EQ(state.ClientPath, QStringLiteral("/games/GameClient7"));
    EXPECT_FALSE(dialog.isVisible());

    QString asked;
    QString answer;
    // Replaces the folder picker; an empty answer counts as a cancel.
    dialog.SetBrowse([&](QWidget *, const QString &title, const QString &) {
        asked = title;
        return answer;
    });
    dialog.show();
    dialog.Form().btnselpath->click(); // cancelled: the dialog stays
    EXPECT_EQ(asked, QStringLiteral("请选择下载客户端的目录"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(state.ClientPath, QStringLiteral("/games/GameClient7"));
    answer = QStringLiteral("/data/my games/");
    dialog.Form().btnselpath->click();
    // The chosen folder is stored without its trailing slash.
    EXPECT_EQ(state.ClientPath, QStringLiteral("/data/my games"));
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
