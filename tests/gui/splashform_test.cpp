// The splash window: the layered image, the main window following it, the one-second timer.
#include "skinfixture.h"

#include "base/values.h"
#include "gui/controls.h"
#include "gui/mainform.h"
#include "gui/splashform.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// A 500 x 400 main form holding one 100 x 100 image control at (10, 20) whose picture is a 400 x
// 300 blue PNG. `imageExtra` becomes an extra property line of that control, such as "Visible =
// False", or an empty line.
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
        // On by default; PaintsNothingWithoutTrueColour turns it off to see the splash window
        // paint nothing.
        state.Display.TrueColorDisplay = true;
        // Linked before any skin is loaded, so loading the skin can reach the splash window.
        splash.SetMainForm(&mainForm);
    }

    // Declared first so it is constructed before, and destroyed after, the two windows that are
    // given its address.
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
    // The picture's bottom-right pixel, (409, 319), lies far outside the 100 x 100 control, so
    // Stretch did not scale it.
    EXPECT_EQ(surface.pixelColor(10 + 399, 20 + 299), QColor(Qt::blue));
    EXPECT_EQ(surface.pixelColor(10 + 200, 20 + 150), QColor(Qt::blue));
    // Uncovered pixels stay fully transparent.
    EXPECT_EQ(qAlpha(surface.pixel(9, 20)), 0);
    EXPECT_EQ(qAlpha(surface.pixel(10, 19)), 0);
    // (410, 120) is just right of the picture's last column; (110, 320) just below its last row.
    EXPECT_EQ(qAlpha(surface.pixel(10 + 400, 20 + 100)), 0);
    EXPECT_EQ(qAlpha(surface.pixel(10 + 100, 20 + 300)), 0);
}

TEST_F(SplashTest, NothingMarkedLeavesItFullyTransparent)
{
    mainForm.LoadFromSkinStream(skintest::CompileSkin(PictureSkin("Visible = False")));
    const QImage &surface = splash.Surface();
    ASSERT_FALSE(surface.isNull());
    // Every seventh pixel in each direction is enough to catch a stray painted area.
    for (int y = 0; y < surface.height(); y += 7)
        for (int x = 0; x < surface.width(); x += 7)
            ASSERT_EQ(qAlpha(surface.pixel(x, y)), 0) << x << "," << y;
}

TEST_F(SplashTest, PaintsNothingWithoutTrueColour)
{
    state.Display.TrueColorDisplay = false;
    mainForm.LoadFromSkinStream(skintest::CompileSkin(PictureSkin({})));
    EXPECT_TRUE(splash.Surface().isNull());
    // Without true colour the image control stays shown on the main window instead.
    EXPECT_FALSE(mainForm.findChild<TuImage *>("Bg")->isHidden());
}

TEST_F(SplashTest, MainWindowFollowsOnlyOnceItsSkinIsLoaded)
{
    splash.move(40, 50);
    splash.AlignMainForm();
    // Before a skin is loaded, aligning leaves the main window where it was.
    EXPECT_NE(mainForm.pos(), QPoint(40, 50));
    mainForm.LoadFromSkinStream(skintest::CompileSkin(PictureSkin({})));
    splash.show();
    // The window must be exposed first; the follow is then awaited for up to 5 s rather than
    // checked at once.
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
    // A tick with the flag unset does not connect.
    splash.TimerTimer();
    EXPECT_EQ(connects, 0);
    state.AutoConnectPending = true;
    splash.TimerTimer();
    // Two ticks with the flag set give one connect: the first tick clears the flag.
    splash.TimerTimer();
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(state.AutoConnectPending);
    // The timer keeps running at one second after connecting.
    EXPECT_EQ(splash.Timer()->interval(), 1000);
    EXPECT_TRUE(splash.Timer()->isActive());
}

TEST_F(SplashTest, EndedGameClientsAreReapedAndTheWindowsComeBack)
{
    // The entries the ProcessRunning hook reports as alive.
    QStringList running{"200", "300"};
    TSplashHooks hooks;
    hooks.MaxClient = [] { return 2; };
    hooks.ProcessRunning = [&](const QString &entry) { return running.contains(entry); };
    splash.SetHooks(hooks);
    // Entries that are not running, here "100" and "not a number", are removed on the next tick.
    splash.GameProcessList = {"100", "200", "not a number", "300"};
    splash.hide();
    splash.TimerTimer();
    EXPECT_EQ(splash.GameProcessList, (QStringList{"200", "300"}));
    // Two entries remain, equal to MaxClient, so the splash window stays hidden.
    EXPECT_FALSE(splash.isVisible()); // still at the limit
    running.removeAll("300");
    splash.TimerTimer();
    EXPECT_EQ(splash.GameProcessList, QStringList{"200"});
    // One entry is below the limit of two, so the window is shown again.
    EXPECT_TRUE(splash.isVisible());
}

// Without a compositor neither window can be translucent: the main window keeps its pictures,
// draws them opaque and is cut to their shape; the splash window under it takes the same shape.
TEST(SplashWithoutCompositor, BothWindowsAreOpaqueAndCutToThePicture)
{
    // Set only for construction and skin loading and cleared before the checks, so later tests see
    // the variable unset.
    qputenv("VANTOR_COMPOSITING", "0");
    TAppState state;
    state.Display.TrueColorDisplay = true;
    TSplashForm_Login_Vantorix splash{&state};
    TMainForm mainForm{nullptr, nullptr, &state};
    splash.SetMainForm(&mainForm);
    // A 200 x 100 picture whose left quarter is transparent, in a skin with one more control.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            image.setPixelColor(x, y, Qt::transparent);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString skin = QStringLiteral("object M: TMainForm\n ClientWidth = 300\n ClientHeight = 200\n"
                                        " object Bg: TuImage\n Left = 10\n Top = 20\n Width = 200\n Height = 100\n"
                                        " Picture.Data = %1\n end\n"
                                        " object Status: TuInfLable\n Left = 10\n Top = 170\n Width = 100\n"
                                        " Height = 20\n end\nend\n")
                             .arg(skintest::HexBlock(skintest::PictureData(png)));
    mainForm.LoadFromSkinStream(skintest::CompileSkin(skin));
    qunsetenv("VANTOR_COMPOSITING");

    EXPECT_FALSE(mainForm.Composited());
    EXPECT_FALSE(mainForm.testAttribute(Qt::WA_TranslucentBackground));
    auto *bg = mainForm.findChild<TuImage *>("Bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_FALSE(bg->isHidden()) << "the picture stays on the main window";
    const QRegion shape = mainForm.mask();
    // (60, 20) is the picture's first opaque column, 50 pixels into a control placed at x = 10.
    EXPECT_TRUE(shape.contains(QPoint(10 + 50, 20)));
    EXPECT_TRUE(shape.contains(QPoint(10 + 199, 20 + 99)));
    // (59, 70) is the last transparent column.
    EXPECT_FALSE(shape.contains(QPoint(10 + 49, 20 + 50))) << "the transparent quarter is cut away";
    EXPECT_FALSE(shape.contains(QPoint(5, 5))) << "so is the form around the controls";
    // The status label has no picture, yet its whole rectangle from (10, 170) is kept in the
    // shape.
    EXPECT_TRUE(shape.contains(QPoint(10, 170))) << "controls keep their whole rectangle";
    // The splash window under the main window takes the very same region.
    EXPECT_EQ(splash.mask(), shape);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(splash.testAttribute(Qt::WA_TranslucentBackground));
    // What the window shows there is the picture, on an opaque surface.
    const QImage shown = mainForm.grab().toImage();
    // (110, 70) falls in the opaque part of the picture and shows red.
    EXPECT_EQ(shown.pixelColor(10 + 100, 20 + 50), QColor(Qt::red));
}

TEST_F(SplashTest, ProcessEntriesDefaultToProcessIds)
{
    // With no ProcessRunning hook set, entries are treated as process ids: this process's id
    // stays, while "0", "x" and an id with no process are removed.
    splash.GameProcessList = {QString::number(QCoreApplication::applicationPid()), "0", "x", "999999999"};
    splash.TimerTimer();
    EXPECT_EQ(splash.GameProcessList, QStringList{QString::number(QCoreApplication::applicationPid())});
}

} // namespace
