// The web pane: the engine comes from its module, after the window's first paint; without a
// usable module the light view takes its place.
#include "base/trace.h"
#include "common/testutil.h"
#include "gui/controls.h"
#include "gui/webpaneloader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace vantor;

namespace {

TEST(WebPaneModule, LookedForBesideTheLauncherFirst)
{
    const QStringList candidates = WebPaneModuleCandidates();
    ASSERT_GE(candidates.size(), 2);
    EXPECT_TRUE(candidates[0].endsWith(QStringLiteral("/vantor-modules/libvantor-webpane.so")));
    EXPECT_TRUE(candidates[1].endsWith(QStringLiteral("/lib/vantor/libvantor-webpane.so")));
}

TEST(WebPaneModule, FilesThatAreNoModuleAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("libvantor-webpane.so"));
    ASSERT_TRUE(testutil::WriteFile(text, "not a library"));
    EXPECT_FALSE(ProbeWebPaneModule(text).isEmpty());
    EXPECT_TRUE(ProbeWebPaneModule(dir.filePath(QStringLiteral("missing.so"))).contains(QStringLiteral("not found")));
}

// A window with a pane in it.
struct Window {
    QWidget top;
    TuWebBrowser *pane = new TuWebBrowser(&top);
    Window()
    {
        top.resize(300, 200);
        pane->setGeometry(0, 0, 300, 200);
    }
};

TEST(WebPane, OpensOnlyAfterTheWindowHasPaintedAndFallsBackToTheLightView)
{
    // The light view: the engine switched off, as where the module is missing.
    qputenv("VANTOR_WEBENGINE", "OFF");
    QTemporaryDir dir;
    qputenv("VANTOR_TRACE", dir.filePath(QStringLiteral("trace.log")).toLocal8Bit());
    ReloadTraceTarget();
    Window w;
    QSignalSpy loaded(w.pane, &TuWebBrowser::LoadFinished);
    w.pane->Navigate(QStringLiteral("about:blank"));
    QTest::qWait(50);
    EXPECT_EQ(w.pane->View(), nullptr) << "nothing is loaded before the window paints";
    w.top.show();
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_FALSE(w.pane->EngineView());
    EXPECT_NE(qobject_cast<QTextBrowser *>(w.pane->View()), nullptr);
    qunsetenv("VANTOR_WEBENGINE");
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    EXPECT_TRUE(testutil::ReadFile(dir.filePath(QStringLiteral("trace.log"))).contains("VANTOR_WEBENGINE=OFF"));
}

// The engine ends the whole process when its page process is missing: the pane does not start it
// then, and shows the light view.
TEST(WebPane, WithoutTheEnginesPageProcessTheLightViewIsShown)
{
    QTemporaryDir dir;
    qputenv("QTWEBENGINEPROCESS_PATH", dir.filePath(QStringLiteral("QtWebEngineProcess")).toLocal8Bit());
    EXPECT_TRUE(EngineProcessProblem().contains(QStringLiteral("QtWebEngineProcess not found")));
    Window w;
    w.top.show();
    QSignalSpy loaded(w.pane, &TuWebBrowser::LoadFinished);
    w.pane->Navigate(QStringLiteral("about:blank"));
    const bool done = loaded.wait(10000);
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    ASSERT_TRUE(done);
    EXPECT_FALSE(w.pane->EngineView());
    EXPECT_NE(qobject_cast<QTextBrowser *>(w.pane->View()), nullptr);
    EXPECT_TRUE(EngineProcessProblem().isEmpty()) << "the installed engine has its page process";
}

// Chromium's own log lines are kept off the terminal; whoever chose a level keeps it. Running as
// root the engine starts without its sandbox.
TEST(WebPane, EngineEnvironment)
{
    const struct {
        bool root, disabled;
        QByteArray flags;
        bool disable;
        QByteArray expected;
    } cases[] = {
        {false, false, "", false, "--log-level=3"},
        {true, false, "", true, "--log-level=3"},
        {true, true, "", false, "--log-level=3"}, // already disabled
        {false, false, "--disable-gpu", false, "--disable-gpu --log-level=3"},
        {false, false, "--log-level=0", false, "--log-level=0"},
        {false, false, "--enable-logging --v=1", false, "--enable-logging --v=1"},
    };
    for (const auto &c : cases) {
        const TEngineEnvironment e = EngineEnvironment(c.root, c.disabled, c.flags);
        EXPECT_EQ(e.DisableSandbox, c.disable) << c.flags.constData();
        EXPECT_EQ(e.ChromiumFlags, c.expected) << c.flags.constData();
    }
}

TEST(WebPane, TheEngineFromItsModuleLoadsAPage)
{
    bool built = false;
    for (const QString &path : WebPaneModuleCandidates())
        built = built || ProbeWebPaneModule(path).isEmpty();
    if (!built)
        GTEST_SKIP() << "built without the web engine's module";
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteFile(dir.filePath(QStringLiteral("page.html")), "<html><body>news</body></html>"));
    Window w;
    w.top.show();
    QSignalSpy loaded(w.pane, &TuWebBrowser::LoadFinished);
    w.pane->Navigate(QUrl::fromLocalFile(dir.filePath(QStringLiteral("page.html"))).toString());
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_TRUE(w.pane->EngineView()) << "the build's module is found";
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_TRUE(w.pane->CurrentUrl().endsWith(QStringLiteral("page.html")));

    // The engine's page process dies (as when the engine cannot run here): the light view takes
    // over with the same page.
    QObject *page = nullptr;
    for (QObject *o : w.pane->View()->findChildren<QObject *>())
        if (o->inherits("QWebEnginePage"))
            page = o;
    ASSERT_NE(page, nullptr);
    const qint64 renderer = page->property("renderProcessPid").toLongLong();
    ASSERT_GT(renderer, 0);
    loaded.clear();
    ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.pane->EngineView(); }, 30000));
    EXPECT_NE(qobject_cast<QTextBrowser *>(w.pane->View()), nullptr);
    EXPECT_TRUE(w.pane->CurrentUrl().endsWith(QStringLiteral("page.html")));
}

} // namespace
