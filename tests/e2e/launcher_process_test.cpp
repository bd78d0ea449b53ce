// The launcher as players start it: separate processes, one instance per title, as root, and on
// an X server without a compositing manager.
#include "common/testutil.h"
#include "launcherfixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {
const QString kStarted = QStringLiteral("登陆器启动");
const QString kRaised = QStringLiteral("激活已运行的登陆器");

QJsonObject Identity(const QString &title)
{
    return QJsonObject{{QStringLiteral("sTitle"), title}, {QStringLiteral("ServerListURL"), QStringLiteral("local")}};
}
} // namespace

TEST(LauncherProcess, PlainBuildWithoutRecordEndsAtOnceWithCodeZero)
{
    e2e::LauncherFixture fx;
    QProcess *p = fx.Start(testutil::BinDir() + QStringLiteral("/vantor-launcher"), QStringLiteral("plain"));
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_FALSE(fx.TraceText(QStringLiteral("plain")).contains(kStarted));
}

TEST(LauncherProcess, OneInstancePerTitle)
{
    e2e::LauncherFixture fx;
    const QString a = fx.PackCopy(QStringLiteral("a"), Identity(QStringLiteral("Vantor 演示 e2e")));
    const QString b = fx.PackCopy(QStringLiteral("b"), Identity(QStringLiteral("Vantor 演示 e2e")));
    const QString other = fx.PackCopy(QStringLiteral("c"), Identity(QStringLiteral("Another title e2e")));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    ASSERT_FALSE(other.isEmpty());

    QProcess *first = fx.Start(a, QStringLiteral("first"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("first"), kStarted))
        << fx.TraceText(QStringLiteral("first")).toStdString();

    // same title: the second start raises the first and ends with 0 within 5 s
    QProcess *second = fx.Start(b, QStringLiteral("second"));
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(fx.TraceText(QStringLiteral("second")).contains(kStarted));
    EXPECT_TRUE(fx.WaitForTrace(QStringLiteral("first"), kRaised));
    EXPECT_EQ(first->state(), QProcess::Running);

    // another title runs beside it
    QProcess *third = fx.Start(other, QStringLiteral("third"));
    EXPECT_TRUE(fx.WaitForTrace(QStringLiteral("third"), kStarted));
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_EQ(first->state(), QProcess::Running);
}

namespace {
// A skin in its text form: a window of `size` whose only control is the picture `png` over all
// of it, plus `more` (further objects).
QByteArray PictureSkin(QSize size, const QByteArray &png, const QByteArray &more = QByteArray())
{
    QByteArray data;
    data.append(char(9)).append("TPngImage").append(png);
    return "object MainForm: TMainForm\n  ClientWidth = " + QByteArray::number(size.width()) +
           "\n  ClientHeight = " + QByteArray::number(size.height()) +
           "\n  Color = clBtnFace\n  TransparentColor = True\n  TransparentColorValue = clBtnFace\n"
           "  object Background: TuImage\n    Left = 0\n    Top = 0\n    Width = " +
           QByteArray::number(size.width()) + "\n    Height = " + QByteArray::number(size.height()) +
           "\n    Picture.Data = {" + data.toHex().toUpper() + "}\n  end\n" + more + "end\n";
}

// A picture of one colour with a fully transparent frame `frame` pixels wide.
QByteArray FramedPng(QSize size, QColor colour, int frame)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = frame; y < size.height() - frame; ++y)
        for (int x = frame; x < size.width() - frame; ++x)
            image.setPixelColor(x, y, colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Started as root, Chromium refuses to run with its sandbox and ends the whole process: the
// launcher starts it without one, says so, and the page loads. What the engine says on start-up
// goes to the trace, not the player's terminal.
TEST(LauncherProcess, AsRootTheWebPaneLoadsWithoutTheSandboxAndTheTerminalStaysQuiet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // The sanitized build leaves the engine out: there is nothing to start without a sandbox.
    if (!QFileInfo::exists(QStringLiteral(VANTOR_BINARY_DIR "/lib/vantor/libvantor-webpane.so")))
        GTEST_SKIP() << "built without the web engine's module";
    e2e::LauncherFixture fx;
    const QString page = fx.Dir() + QStringLiteral("/news.html");
    ASSERT_TRUE(testutil::WriteFile(
        page, QStringLiteral("<html><head><meta charset=\"utf-8\"><title>公告</title></head><body>新服开启</body></html>")
                  .toUtf8()));
    const QString skin = fx.Dir() + QStringLiteral("/web.txt");
    const QByteArray pane = "  object News: TuWebBrowser\n    Left = 10\n    Top = 10\n    Width = 280\n"
                            "    Height = 180\n    OpenUrl = '" +
                            QUrl::fromLocalFile(page).toString().toUtf8() + "'\n  end\n";
    ASSERT_TRUE(testutil::WriteFile(skin, PictureSkin({300, 200}, FramedPng({300, 200}, Qt::darkBlue, 0), pane)));
    const QString copy = fx.PackCopy(QStringLiteral("root"), Identity(QStringLiteral("root e2e")), skin);
    ASSERT_FALSE(copy.isEmpty());

    fx.UnsetEnv(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    fx.UnsetEnv(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    fx.UnsetEnv(QStringLiteral("QT_LOGGING_RULES"));
    fx.SetEnv(QStringLiteral("VANTOR_QUIT_AFTER_PAINT"), QStringLiteral("page")); // ends once the page is in
    fx.CaptureStandardError();
    QProcess *p = fx.Start(copy, QStringLiteral("root"));
    ASSERT_TRUE(p->waitForFinished(180000)) << fx.TraceText(QStringLiteral("root")).toStdString();
    const QString trace = fx.TraceText(QStringLiteral("root"));
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p->exitCode(), 0) << err.toStdString() << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("网页组件 /"))) << "the engine's view, not the light pane";
    for (const char *noise : {"Running as root", "Init Parameters", "command_buffer_proxy_impl", "qt.webengine"})
        EXPECT_FALSE(err.contains(QLatin1String(noise))) << noise << "\n" << err.toStdString();
}

// On an X server without a compositing manager a translucent window is black where it is
// transparent: the launcher draws its picture itself, opaque, cut to the picture's shape.
TEST(LauncherProcess, WithoutACompositorTheBackgroundPictureShows)
{
    e2e::LauncherFixture fx;
    const QString display = fx.StartVirtualDisplay(QSize(800, 600));
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
    const QColor picture(0xE0, 0x40, 0xA0);
    const QString skin = fx.Dir() + QStringLiteral("/picture.txt");
    ASSERT_TRUE(testutil::WriteFile(skin, PictureSkin({300, 200}, FramedPng({300, 200}, picture, 20))));
    const QString copy = fx.PackCopy(QStringLiteral("plainx"), Identity(QStringLiteral("plain X e2e")), skin);
    ASSERT_FALSE(copy.isEmpty());
    fx.SetEnv(QStringLiteral("VANTOR_WEBENGINE"), QStringLiteral("OFF"));
    QProcess *p = fx.Start(copy, QStringLiteral("plainx"));
    ASSERT_TRUE(fx.WaitForTrace(QStringLiteral("plainx"), kStarted, 60000))
        << fx.TraceText(QStringLiteral("plainx")).toStdString();

    // The window is centred on the 800 x 600 screen: (250, 200) to (550, 400).
    const auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
    };
    QColor centre;
    QElapsedTimer t;
    t.start();
    QImage screen;
    while (t.elapsed() < 60000 && p->state() == QProcess::Running) {
        screen = fx.GrabDisplay();
        if (!screen.isNull() && near(centre = screen.pixelColor(400, 300), picture))
            break;
        QThread::msleep(250);
    }
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(near(centre, picture)) << "centre pixel " << centre.name().toStdString() << " instead of "
                                       << picture.name().toStdString();
    // Inside the picture's transparent frame the window is cut away: the screen's own background
    // shows, not the form's colour.
    EXPECT_NE(screen.pixelColor(255, 205), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_TRUE(near(screen.pixelColor(272, 222), picture));
    EXPECT_EQ(p->state(), QProcess::Running);
}
