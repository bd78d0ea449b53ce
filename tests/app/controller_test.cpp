/*
 * Drives the launcher's presenter inside a real TuClientApp with a recording prompter, so
 * questions and message boxes are captured instead of shown. The fixture points TMPDIR and
 * XDG_CACHE_HOME into a temporary directory before the app is made, so its settings file lands
 * there. The tests cover dialog centring, status labels, account buttons, closing, saving settings
 * and losing the main window. They also cover which addresses OpenURL hands to the desktop, the
 * retry offered after a failed catalogue fetch, lazily made dialogs, and how each play outcome is
 * shown.
 */
#include "app/clientapp.h"
#include "base/settings.h"
#include "base/trace.h"
#include "catalogue/retrieval.h"
#include "common/simprocess.h"
#include "common/testutil.h"
#include "gui/controls.h"
#include "gui/mainform.h"
#include "gui/newaccount.h"
#include "gui/prompter.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vantor;

TEST(DialogPlacement, CentresWithTruncationAndMayStickOut)
{
    // The position is main.topLeft plus half the size difference, truncated toward zero:
    // (867-400)/2 = 233 gives x 333, and (461-300)/2 = 80 gives y 180. A larger dialog gets a
    // negative offset and sticks out of the main window.
    const struct {
        QRect main;
        QSize dialog;
        QPoint expected;
    } cases[] = {
        {QRect(100, 100, 867, 461), QSize(400, 300), QPoint(333, 180)},
        {QRect(0, 0, 300, 200), QSize(501, 401), QPoint(-100, -100)}, // -201/2 truncates to -100
        {QRect(10, 20, 300, 200), QSize(300, 200), QPoint(10, 20)},
        {QRect(-50, -40, 101, 51), QSize(100, 50), QPoint(-50, -40)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DialogPosition(c.main, c.dialog), c.expected);
}

// Answers every question with `answer` and keeps what was asked and told.
class TRecordingPrompter : public IuPrompter {
public:
    bool answer = false;
    QStringList asked;
    QStringList told;
    // Ask and Confirm record the same "caption|text" form and give the same answer, so tests check
    // what was asked, not which call asked it.
    bool Ask(QWidget *, const QString &caption, const QString &text) override
    {
        asked << caption + QLatin1Char('|') + text;
        return answer;
    }
    bool Confirm(QWidget *, const QString &caption, const QString &text) override
    {
        asked << caption + QLatin1Char('|') + text;
        return answer;
    }
    void Tell(QWidget *, QMessageBox::Icon icon, const QString &caption, const QString &text) override
    {
        // The icon is recorded as its integer value; QMessageBox::Critical is 3, as the
        // play-outcome cases expect.
        told << QStringLiteral("%1|%2|%3").arg(int(icon)).arg(caption, text);
    }
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the app is made, so its settings file is created under tmp, as
        // DestructionSavesTheSettings checks.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", tmp.filePath(QStringLiteral("cache")).toLocal8Bit());
        record.sTitle = QStringLiteral("controller-test");
        app = std::make_unique<TuClientApp>(record, &prompter);
        presenter().SetMainWidget(&form);
    }
    void TearDown() override
    {
        // The app goes before the environment is restored, so anything it writes on destruction
        // still lands in tmp.
        app.reset();
        qunsetenv("TMPDIR");
        qputenv("XDG_CACHE_HOME", savedCache);
    }
    TMainPresenter &presenter() { return app->Presenter(); }
    QTemporaryDir tmp;
    // Read when the fixture is constructed, before SetUp changes the variable, so TearDown can put
    // the earlier value back.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    TExecutableStructure record;
    // The prompter and the form are declared before app, so they are destroyed after it; the app
    // holds a pointer to the prompter.
    TRecordingPrompter prompter;
    QWidget form;
    std::unique_ptr<TuClientApp> app;
};

TEST_F(ControllerTest, StatusLabelsShowTheLatestMessageInItsColour)
{
    auto *a = new TuInfLable(&form);
    auto *b = new TuInfLable(&form);
    auto *plain = new TuLable(&form);
    plain->setText(QStringLiteral("skin caption"));
    // The speed warning for event 10016 replaces the printed text on every TuInfLable, in red. An
    // unknown event code changes nothing, so the next print stays visible.
    presenter().Print(mtNormal, QStringLiteral("正在连接服务器"));
    presenter().MonitorEvent(10016);
    for (TuInfLable *l : {a, b}) {
        EXPECT_EQ(l->text(), QStringLiteral("发现系统速度不正常，请勿使用加速软件"));
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0)) << "status colour";
    }
    presenter().Print(mtNormal, QStringLiteral("正在连接服务器"));
    presenter().MonitorEvent(12345); // ignored
    EXPECT_EQ(a->text(), QStringLiteral("正在连接服务器"));
    presenter().Print(mtWarning, QStringLiteral("w"));
    // A warning turns the label yellow.
    EXPECT_EQ(b->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0));
    // Print never writes to a plain TuLable caption.
    EXPECT_EQ(plain->text(), QStringLiteral("skin caption"));

    // This app never gets a main widget, so its Print has nowhere to write.
    TuClientApp noWindow(record, &prompter);
    noWindow.Presenter().Print(mtError, QStringLiteral("nothing to show")); // no main window: no effect, no error
}

TEST_F(ControllerTest, AccountButtonsByExactClass)
{
    auto *start = new TuStartBtton(&form);
    auto *reg = new TuRegisterButton(&form);
    auto *pass = new TuChangePassButton(&form);
    auto *back = new TuGetBackPassButton(&form);
    auto *other = new TuImageButton(&form);
    // Only the four account buttons are disabled; the other image button keeps its state.
    presenter().EnableAccountButtons(false);
    for (QWidget *w : std::initializer_list<QWidget *>{start, reg, pass, back})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(other->isEnabled());
    presenter().EnableAccountButtons(true);
    EXPECT_TRUE(start->isEnabled());
}

TEST_F(ControllerTest, CloseLauncherOnlyOnYes)
{
    presenter().CloseLauncher();
    // The caption is the record's title.
    EXPECT_EQ(prompter.asked, QStringList{"controller-test|关闭登陆器的同时客户端也将会被关闭，确定执行吗吗？"});
    EXPECT_FALSE(app->Terminating());
    prompter.answer = true;
    // Only a yes sets Terminating; a no leaves the launcher running.
    presenter().CloseLauncher();
    EXPECT_TRUE(app->Terminating());
}

TEST_F(ControllerTest, DestructionSavesTheSettings)
{
    app->State().Login.DefaultAccount = QStringLiteral("玩家甲");
    app->State().Display.ResolutionIndex = 3;
    const QString file = app->SettingsFile();
    EXPECT_TRUE(file.startsWith(tmp.path()));
    // Destruction writes the state to SettingsFile, which LoadSettingsFrom reads back.
    app.reset();
    TAppState read;
    ASSERT_TRUE(LoadSettingsFrom(file, read));
    EXPECT_EQ(read.Login.DefaultAccount, QStringLiteral("玩家甲"));
    EXPECT_EQ(read.Display.ResolutionIndex, 3);
}

TEST_F(ControllerTest, ControlsAreForgottenWhenTheMainWindowGoes)
{
    // The window has no parent, so the test deletes it itself.
    auto *main = new TMainForm(&presenter(), nullptr, &app->State());
    main->LoadFromSkinStream(QByteArrayView()); // no skin: the design-time window
    TBoundControls controls;
    controls.StartBtton = new TuStartBtton(main);
    presenter().AttachMainForm(main, controls);
    EXPECT_EQ(presenter().MainForm(), main);
    presenter().ShowPhoneRegister(); // a dialog of the window
    // Deleting the window must clear the presenter's pointers to it and to its controls; the calls
    // after it must then do nothing.
    delete main;
    EXPECT_EQ(presenter().MainForm(), nullptr);
    EXPECT_EQ(presenter().Controls().StartBtton, nullptr);
    presenter().Print(mtError, QStringLiteral("after the window")); // no effect, no crash
    presenter().EnableAccountButtons(true);
    presenter().StartGame();
}

namespace {
// Stands in for the desktop's handler of a scheme: keeps what it was asked to open.
class TDesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by name for every URL of a registered scheme, which is why
    // the class needs Q_OBJECT and the moc include below.
    void Open(const QUrl &url) { opened.append(url); }
};
} // namespace

// Operators' contact buttons use schemes of their own (tencent://...): the desktop gets every
// address it may have a handler for, but never a local file or path.
TEST_F(ControllerTest, OpenUrlHandsAnySchemeToTheDesktopButNoLocalFileOrPath)
{
    QTemporaryDir config; // no browser command registered for http
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString traceFile = tmp.filePath(QStringLiteral("trace.txt"));
    qputenv("VANTOR_TRACE", traceFile.toLocal8Bit());
    ReloadTraceTarget();

    TDesktopRecorder desktop;
    // "c" is registered so that a drive path parsed as the scheme c would show up here if it got
    // through.
    const QStringList schemes = {QStringLiteral("tencent"), QStringLiteral("https"), QStringLiteral("http"),
                                 QStringLiteral("mailto"),  QStringLiteral("file"),  QStringLiteral("c")};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &desktop, "Open");

    const struct {
        const char *address;
        const char *opened; // nullptr: refused
    } cases[] = {
        {"tencent://message/?uin=12345&Site=qq&Menu=yes", "tencent://message/?uin=12345&Site=qq&Menu=yes"},
        {"https://example.com/pay?id=1", "https://example.com/pay?id=1"},
        {"http://example.com/", "http://example.com/"},
        {"mailto:help@example.com", "mailto:help@example.com"},
        {"  tencent://message/?uin=1  ", "tencent://message/?uin=1"},
        {"www.example.com", "http://www.example.com"}, // no scheme: a web address, as a browser reads it
        {"file:///etc/passwd", nullptr},
        {"FILE:///tmp/run.sh", nullptr},
        {"file:run.sh", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"~/run.sh", nullptr},
        {"C:\\Windows\\system32\\cmd.exe", nullptr},
        {"c:/game/patch.exe", nullptr},
        {"\\\\server\\share\\patch.exe", nullptr},
        {"./run.sh", nullptr},
        {"../../bin/sh", nullptr},
        {"", nullptr},
    };
    // Each case starts from an empty record, so exactly one open or none is counted per address.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        desktop.opened.clear();
        presenter().OpenURL(QString::fromUtf8(c.address));
        if (c.opened) {
            ASSERT_EQ(desktop.opened.size(), 1);
            EXPECT_EQ(desktop.opened.first(), QUrl(QString::fromUtf8(c.opened)));
        } else {
            EXPECT_TRUE(desktop.opened.isEmpty()) << desktop.opened.value(0).toString().toStdString();
        }
    }
    // Refusals are traced with the address as given.
    const QString trace = QString::fromUtf8(testutil::ReadFile(traceFile));
    EXPECT_TRUE(trace.contains(QStringLiteral("打开网址被拒绝(本地文件或路径) file:///etc/passwd")));
    EXPECT_TRUE(trace.contains(QStringLiteral("打开网址被拒绝(本地文件或路径) /usr/bin/xterm")));

    // The handlers and the environment are restored, so later tests see the desktop and the trace
    // target as before.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

#include "controller_test.moc"

// A catalogue that cannot be had says why on the status line and offers a retry there: a click
// fetches it again; once it is had, the line is an ordinary one again.
TEST_F(ControllerTest, FailedCatalogueIsRetriedByAClickOnTheStatusLine)
{
    // A local simulated server whose /modinfo.json answers 404 until Reset.
    TSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({}, &error)) << error.toStdString();
    ASSERT_TRUE(sim.SetFault(QStringLiteral("/modinfo.json"), {{"status", 404}}));
    record.ServerListURL = sim.Url(QStringLiteral("/modinfo.json"));
    // The app is made again so it is built from the record with the changed list address; this
    // replaces the fixture's app.
    app = std::make_unique<TuClientApp>(record, &prompter);
    presenter().SetMainWidget(&form);
    auto *label = new TuInfLable(&form);
    // The label is given a size so that the click at (5,5) falls inside it.
    label->resize(300, 20);

    QSignalSpy checked(app->Retrieval(), &TCatalogueRetrieval::CatalogueChecked);
    app->Retrieval()->CheckServerInfo();
    // The fetch is asynchronous; the first argument of CatalogueChecked says whether it succeeded.
    ASSERT_TRUE(checked.wait(60000));
    EXPECT_FALSE(checked.last().first().toBool());
    EXPECT_EQ(label->text(), QStringLiteral("获取登陆器列表失败... (地址不存在 (HTTP 404)) 点击此处重试"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    EXPECT_TRUE(presenter().CatalogueRetryOffered());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

    ASSERT_TRUE(sim.Reset());
    // A click on the status line starts the fetch again.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(checked.wait(60000));
    EXPECT_TRUE(checked.last().first().toBool());
    EXPECT_FALSE(presenter().CatalogueRetryOffered());
    EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(label->text().contains(QStringLiteral("失败"))) << label->text().toStdString();
    EXPECT_EQ(sim.HitsOf(QStringLiteral("/modinfo.json")), 1) << "counted since the reset";
}

// The dialogs cost nothing before the window has painted: each is made on its first use, placed
// on the main window, and made once.
TEST_F(ControllerTest, DialogsAreMadeOnFirstUseAndPlacedOnTheWindow)
{
    form.setGeometry(100, 100, 867, 461);
    EXPECT_TRUE(form.findChildren<QDialog *>().isEmpty());
    // There are three slots, and all stay empty until a dialog is first shown.
    EXPECT_EQ(presenter().OpenDialogs(), (QList<QWidget *>{nullptr, nullptr, nullptr}));
    presenter().ShowNewAccount();
    presenter().ShowPhoneRegister();
    presenter().ShowNewAccount();
    const QList<QDialog *> made = form.findChildren<QDialog *>();
    // Showing the new-account dialog twice still makes only one dialog, so two in all.
    EXPECT_EQ(made.size(), 2);
    QDialog *newAccount = presenter().NewAccount();
    // Placed with DialogPosition from the form's frame and the dialog's frame size.
    EXPECT_EQ(newAccount->pos(), DialogPosition(form.frameGeometry(), newAccount->frameGeometry().size()));
    for (QDialog *dialog : made)
        dialog->close();
    EXPECT_NE(presenter().OpenDialogs().at(1), nullptr) << "the new-account dialog is raised with the launcher";
}

// What a press of the start button came to, as the player sees it.
TEST_F(ControllerTest, PlayOutcomesAreShownWhereTheyBelong)
{
    auto *label = new TuInfLable(&form);
    const struct {
        TPlayOutcome outcome;
        const char *told;  // a box: icon|caption|text
        const char *label; // the status line
        bool terminates;
    } cases[] = {
        {{TPlayOutcome::NoAccount, QStringLiteral("用户名不能为空！"), true}, "3|提示|用户名不能为空！", "", false},
        {{TPlayOutcome::StartFailed, QStringLiteral("人数已满"), true}, "3|提示|人数已满", "", false},
        {{TPlayOutcome::StartFailed, QStringLiteral("客户端文件不存在"), false}, "", "客户端文件不存在", false},
        {{TPlayOutcome::LoginFailed}, "", "", false},
        {{TPlayOutcome::Started, {}, false, {}, 77}, "", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outcome.Message.toStdString() + " " + std::to_string(c.outcome.Kind));
        // A fresh app for each case, since a Started outcome leaves the app terminating.
        app = std::make_unique<TuClientApp>(record, &prompter);
        presenter().SetMainWidget(&form);
        prompter.told.clear();
        label->clear();
        QSignalSpy started(&presenter(), &TMainPresenter::GameStarted);
        presenter().ShowPlayOutcome(c.outcome);
        // A box is expected only when told is non-empty: it is Critical (3) with caption 提示, and
        // its message then stays off the status line.
        EXPECT_EQ(prompter.told, *c.told ? QStringList{QString::fromUtf8(c.told)} : QStringList{});
        EXPECT_EQ(label->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(app->Terminating(), c.terminates);
        // Only Started sets Terminating and emits GameStarted, once.
        EXPECT_EQ(started.size(), c.terminates ? 1 : 0);
    }
    // The real-name page is opened only when the player agrees.
    prompter.asked.clear();
    // With a no, the question is asked once; its text ends with the page's address after a CRLF.
    prompter.answer = false;
    TPlayOutcome web{TPlayOutcome::RealNameWeb};
    web.RealUrl = QStringLiteral("https://real.example/");
    presenter().ShowPlayOutcome(web);
    ASSERT_EQ(prompter.asked.size(), 1);
    EXPECT_TRUE(prompter.asked.first().startsWith(QStringLiteral("实名认证提示|检测账户未实名认证，确认跳转到网站进行实名认证？\r\nhttps://real.example/")));
}
