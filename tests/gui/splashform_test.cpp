// The splash window: the layered image, the main window following it, the one-second timer.
#include "skinfixture.h"

#include "base/values.h"
#include "gui/controls.h"
#include "gui/mainform.h"
#include "gui/splashform.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

QString PictureSkin(const QString &imageExtra)
{
    const QString picture = skintest::HexBlock(skintest::PictureData(skintest::PngBytes({400, 300}, Qt::blue)));
    return QStringLiteral("object M: TMainForm\n ClientWidth = 500\n ClientHeight = 400\n"
                          " object Bg: TuImage\n Left = 10\n Top = 20\n Width = 100\n Height = 100\n"
                          " Stretch = True\n %1\n Picture.Data = %2\n end\nend\n")
        .arg(imageExtra, picture);
}

class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.Display.TrueColorDisplay = true;
        splash.SetMainForm(&mainForm);
    }

    TAppState state;
    TSplashForm_Login_Vantorix splash{&state};
    TMainForm mainForm{nullptr, nullptr, &state};
};

TEST_F(SplashTest, PicturesArePaintedAtTheirOwnSizeWhereTheControlSits)
{
    mainForm.LoadFromSkinStream(skintest::CompileSkin(PictureSkin({})));
    ASSERT_EQ(splash.size(), QSize(500, 400));
    const QImage &surface = splash.Surface();
    ASSERT_EQ(surface.size(), QSize(500, 400));
    // The full 400 x 300 picture from (10, 20), not squeezed into the 100 x 100 control.
    EXPECT_EQ(surface.pixelColor(10, 20), QColor(Qt::blue));
    EXPECT_EQ(surface.pixelColor(10 + 399, 20 + 299), QColor(Qt::blue));
    EXPECT_EQ(surface.pixelColor(10 + 200, 20 + 150), QColor(Qt::blue));
    // Uncovered pixels stay fully transparent.
    EXPECT_EQ(qAlpha(surface.pixel(9, 20)), 0);
    EXPECT_EQ(qAlpha(surface.pixel(10, 19)), 0);
    EXPECT_EQ(qAlpha(surface.pixel(10 + 400, 20 + 100)), 0);
    EXPECT_EQ(qAlpha(surface.pixel(10 + 100, 20 + 300)), 0);
}

TEST_F(SplashTest, NothingMarkedLeavesItFullyTransparent)
{
    mainForm.LoadFromSkinStream(skintest::CompileSkin(PictureSkin("Visible = False")));
    const QImage &surface = splash.Surface();
    ASSERT_FALSE(surface.isNull());
    for (int y = 0; y < surface.height(); y += 7)
        for (int x = 0; x < surface.width(); x += 7)
            ASSERT_EQ(qAlpha(surface.pixel(x, y)), 0) << x << "," << y;
}

TEST_F(SplashTest, PaintsNothingWithoutTrueColour)
{
    state.Display.TrueColorDisplay = false;
    mainForm.LoadFromSkinStream(skintest::CompileSkin(PictureSkin({})));
    EXPECT_TRUE(splash.Surface().isNull());
    EXPECT_FALSE(mainForm.findChild<TuImage *>("Bg")->isHidden());
}

TEST_F(SplashTest, MainWindowFollowsOnlyOnceItsSkinIsLoaded)
{
    splash.move(40, 50);
    splash.AlignMainForm();
    EXPECT_NE(mainForm.pos(), QPoint(40, 50));
    mainForm.LoadFromSkinStream(skintest::CompileSkin(PictureSkin({})));
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    splash.move(70, 80);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainForm.pos() == QPoint(70, 80); }, 5000)) << mainForm.pos().x();
    // And the other way round: moving the main window takes the splash window along.
    mainForm.move(90, 95);
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.pos() == QPoint(90, 95); }, 5000)) << splash.pos().x();
}

TEST_F(SplashTest, TimerConnectsOncePerPendingFlag)
{
    int connects = 0;
    TSplashHooks hooks;
    hooks.AutoConnect = [&] { ++connects; };
    splash.SetHooks(hooks);
    splash.TimerTimer();
    EXPECT_EQ(connects, 0);
    state.AutoConnectPending = true;
    splash.TimerTimer();
    splash.TimerTimer();
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(state.AutoConnectPending);
    EXPECT_EQ(splash.Timer()->interval(), 1000);
    EXPECT_TRUE(splash.Timer()->isActive());
}

TEST_F(SplashTest, EndedGameClientsAreReapedAndTheWindowsComeBack)
{
    QStringList running{"200", "300"};
    TSplashHooks hooks;
    hooks.MaxClient = [] { return 2; };
    hooks.ProcessRunning = [&](const QString &entry) { return running.contains(entry); };
    splash.SetHooks(hooks);
    splash.GameProcessList = {"100", "200", "not a number", "300"};
    splash.hide();
    splash.TimerTimer();
    EXPECT_EQ(splash.GameProcessList, (QStringList{"200", "300"}));
    EXPECT_FALSE(splash.isVisible()); // still at the limit
    running.removeAll("300");
    splash.TimerTimer();
    EXPECT_EQ(splash.GameProcessList, QStringList{"200"});
    EXPECT_TRUE(splash.isVisible());
}

TEST_F(SplashTest, ProcessEntriesDefaultToProcessIds)
{
    splash.GameProcessList = {QString::number(QCoreApplication::applicationPid()), "0", "x", "999999999"};
    splash.TimerTimer();
    EXPECT_EQ(splash.GameProcessList, QStringList{QString::number(QCoreApplication::applicationPid())});
}

} // namespace
