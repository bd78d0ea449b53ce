#include "app/clientapp.h"
#include "app/startup.h"
#include "base/settings.h"
#include "common/testutil.h"
#include "gui/controls.h"
#include "gui/mainform.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

TEST(DialogPlacement, CentresWithTruncationAndMayStickOut)
{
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

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        record.sTitle = QStringLiteral("controller-test");
        app = std::make_unique<TuClientApp>(record);
        app->SetMainWidget(&form);
    }
    void TearDown() override
    {
        app.reset();
        ClearTerminateRequest();
        qunsetenv("TMPDIR");
    }
    QTemporaryDir tmp;
    TExecutableStructure record;
    QWidget form;
    std::unique_ptr<TuClientApp> app;
};

TEST_F(ControllerTest, StatusLabelsShowTheLatestMessageInItsColour)
{
    auto *a = new TuInfLable(&form);
    auto *b = new TuInfLable(&form);
    auto *plain = new TuLable(&form);
    plain->setText(QStringLiteral("skin caption"));
    app->Print(mtNormal, QStringLiteral("正在连接服务器"));
    app->MonitorEvent(10016);
    for (TuInfLable *l : {a, b}) {
        EXPECT_EQ(l->text(), QStringLiteral("发现系统速度不正常，请勿使用加速软件"));
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0)) << "status colour";
    }
    app->Print(mtNormal, QStringLiteral("正在连接服务器"));
    app->MonitorEvent(12345); // ignored
    EXPECT_EQ(a->text(), QStringLiteral("正在连接服务器"));
    app->Print(mtWarning, QStringLiteral("w"));
    EXPECT_EQ(b->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0));
    EXPECT_EQ(plain->text(), QStringLiteral("skin caption"));

    TuClientApp noWindow(record);
    noWindow.Print(mtError, QStringLiteral("nothing to show")); // no main window: no effect, no error
}

TEST_F(ControllerTest, AccountButtonsByExactClass)
{
    auto *start = new TuStartBtton(&form);
    auto *reg = new TuRegisterButton(&form);
    auto *pass = new TuChangePassButton(&form);
    auto *back = new TuGetBackPassButton(&form);
    auto *other = new TuImageButton(&form);
    app->EnableAccountButtons(false);
    for (QWidget *w : std::initializer_list<QWidget *>{start, reg, pass, back})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(other->isEnabled());
    app->EnableAccountButtons(true);
    EXPECT_TRUE(start->isEnabled());
}

TEST_F(ControllerTest, CloseLauncherOnlyOnYes)
{
    int asked = 0;
    bool answer = false;
    app->SetAsk([&](QWidget *, const QString &caption, const QString &text) {
        ++asked;
        EXPECT_EQ(caption, QStringLiteral("controller-test"));
        EXPECT_EQ(text, QStringLiteral("关闭登陆器的同时客户端也将会被关闭，确定执行吗吗？"));
        return answer;
    });
    app->CloseLauncher();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(TerminateRequested());
    answer = true;
    app->CloseLauncher();
    EXPECT_TRUE(TerminateRequested());
}

TEST_F(ControllerTest, DestructionSavesTheSettings)
{
    app->State().Login.DefaultAccount = QStringLiteral("玩家甲");
    app->State().Display.ResolutionIndex = 3;
    const QString file = app->GetSettingsFileName();
    EXPECT_TRUE(file.startsWith(tmp.path()));
    app.reset();
    TAppState read;
    ASSERT_TRUE(LoadSettingsFrom(file, read));
    EXPECT_EQ(read.Login.DefaultAccount, QStringLiteral("玩家甲"));
    EXPECT_EQ(read.Display.ResolutionIndex, 3);
}

TEST_F(ControllerTest, ControlsAreForgottenWhenTheMainWindowGoes)
{
    auto *main = new TMainForm(app.get(), nullptr, &app->State());
    main->LoadFromSkinStream(QByteArrayView()); // no skin: the design-time window
    TBoundControls controls;
    controls.StartBtton = new TuStartBtton(main);
    app->AttachMainForm(main, controls);
    EXPECT_EQ(app->MainForm(), main);
    delete main;
    EXPECT_EQ(app->MainForm(), nullptr);
    EXPECT_EQ(app->Controls().StartBtton, nullptr);
    app->Print(mtError, QStringLiteral("after the window")); // no effect, no crash
    app->EnableAccountButtons(true);
}
