// The account flows in process, as a player meets them: the controller and the dialogs against the
// real operator simulator on 127.0.0.1 (its account service over http and https, and a login
// gate for the password recovery). Message boxes are recorded instead of shown.
#include "account/accountclient.h"
#include "app/clientapp.h"
#include "gui/prompter.h"
#include "base/trace.h"
#include "common/simprocess.h"
#include "common/testutil.h"
#include "gui/changepwd.h"
#include "gui/controls.h"
#include "gui/getbackpwd.h"
#include "gui/mainform.h"
#include "gui/newaccount.h"
#include "gui/phoneregaccount.h"
#include "gui/realname.h"
#include "net/gate/serverlink.h"
#include "net/http/httpjob.h"
#include "ui_changepwd.h"
#include "ui_getbackpwd.h"
#include "ui_newaccount.h"
#include "ui_phoneregaccount.h"
#include "ui_realname.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// One recorded message box, kept in the order the boxes were shown.
struct TBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Takes the URLs the launcher hands to the desktop, so no browser starts.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler finds this slot by its name as a string, so it must stay a slot called Open.
    void Open(const QUrl &url) { urls << url; }
};

// Checks done first, so a condition that is already true returns at once. Otherwise it polls every
// 10 ms through qWait, which keeps replies and timers being delivered, and gives up once ms have
// passed (20 s by default).
bool WaitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QByteArray Json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Records the boxes and answers the questions, through the fixture's hooks.
class THookPrompter : public IuPrompter {
public:
    std::function<void(QMessageBox::Icon, const QString &, const QString &)> tell;
    std::function<bool(const QString &, const QString &)> confirm;
    // Ask and Confirm both go to the confirm hook, so one answer, confirmAnswer, decides both
    // kinds of question. Both hooks must be set before any dialog prompts, because calling an
    // empty std::function throws.
    bool Ask(QWidget *, const QString &caption, const QString &text) override { return confirm(caption, text); }
    bool Confirm(QWidget *, const QString &caption, const QString &text) override { return confirm(caption, text); }
    void Tell(QWidget *, QMessageBox::Icon icon, const QString &caption, const QString &text) override
    {
        tell(icon, caption, text);
    }
};

class AccountFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sim = new TSimProcess;
        QString error;
        // --gates 101 gives the simulator a login gate. The gate's port appears in the start line
        // under "gate.101" and is used by the recovery test.
        ASSERT_TRUE(sim->Start({QStringLiteral("--gates"), QStringLiteral("101")}, &error)) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(sim, nullptr);
        // Resets the simulator's accounts, settings and faults, so each test starts from the
        // defaults, with the demo account and a clean request log.
        Control("POST", "/_control/account/reset", "{}");
        // Temporary and cache folders point into this test's own folder. With the trust variable
        // cleared, https stays untrusted unless a test names a certificate.
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", tmp.filePath(QStringLiteral("cache")).toLocal8Bit());
        qunsetenv(http::kTrustVariable);
        record.sTitle = QStringLiteral("account-flow");
        record.sPlatform = QStringLiteral("pc");
        record.sCpGameId = QStringLiteral("77");
        record.sSubject = QStringLiteral("Vantor");
        record.sGameId = QStringLiteral("g1");
        record.sAgentId = QStringLiteral("a1");
        record.sAppName = QStringLiteral("Vantor");
        // The prompter's hooks are set before the app is built around it, so a box shown at any
        // point is recorded rather than shown.
        prompter.tell = [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
            boxes.push_back({icon, title, text});
        };
        prompter.confirm = [this](const QString &title, const QString &text) {
            confirms << title + QLatin1Char('|') + text;
            return confirmAnswer;
        };
        app = std::make_unique<TuClientApp>(record, &prompter);
        app->Account()->SetBaseUrl(sim->Base());
        // The presenter reads time from the fixture's now, so tests move countdowns forward by
        // changing it instead of waiting.
        presenter().SetTickClock([this] { return now; });

        // The form loads an empty skin, so the login controls are made by hand and handed to the
        // presenter. Password mode is then set, so every test starts there.
        main = new TMainForm(&presenter(), nullptr, &app->State());
        main->LoadFromSkinStream(QByteArrayView());
        controls.EditID = new TuIDEdit(main);
        controls.EditPW = new TuPWEdit(main);
        controls.PhoneBtn = new TuPhoneBtn(main);
        controls.PhoneBtn->setText(QStringLiteral("获取验证码"));
        SetSkinHint(controls.PhoneBtn, controls.PhoneBtn->text());
        controls.LoginExchange = new TLoginExchange(main);
        presenter().AttachMainForm(main, controls);
        SetPasswordMode(true);

        newAccount = presenter().NewAccount();
        changePwd = presenter().ChangePwd();
        getBackPwd = presenter().GetBackPwd();
        phoneReg = presenter().PhoneReg();
    }

    void TearDown() override
    {
        // The form goes first, while the presenter it points to is still alive.
        delete main;
        app.reset();
        qunsetenv("TMPDIR");
        // savedCache is read when the fixture is constructed, before SetUp changes the variable,
        // so this puts back the value from before the test.
        qputenv("XDG_CACHE_HOME", savedCache);
        // The count checked below includes requests from the whole test. A test that signs badly
        // on purpose raises expectedBadSignatures to match.
        qunsetenv(http::kTrustVariable);
        // Every request the simulator received in this test carried a valid signature.
        EXPECT_EQ(Log().value(QStringLiteral("bad_signatures")).toInt(), expectedBadSignatures);
    }

    // Fails the test, without stopping it, when the simulator refuses or does not answer, and
    // returns the body either way.
    static QByteArray Control(const char *verb, const QString &path, const QByteArray &body = QByteArray())
    {
        bool ok = false;
        const QByteArray answer = sim->Control(verb, path, body, &ok);
        EXPECT_TRUE(ok) << path.toStdString() << ": " << answer.toStdString();
        return answer;
    }
    // The account service's log as JSON. Tests read its "requests", "bad_signatures" and "entries"
    // members.
    static QJsonObject Log()
    {
        return QJsonDocument::fromJson(Control("GET", QStringLiteral("/_control/account/log"))).object();
    }
    // is_real false makes the account meet the real-name dialog after login; true lets it start
    // directly.
    static void CreateAccount(const QString &name, const QString &password, bool isReal, const QString &phone = {})
    {
        Control("POST", QStringLiteral("/_control/account/create"),
                Json({{"username", name}, {"password", password}, {"is_real", isReal}, {"phone", phone}}));
    }
    static void Settings(const QJsonObject &o)
    {
        Control("POST", QStringLiteral("/_control/account/settings"), Json(o));
    }
    // The code the simulator issued to that phone for that type; tests use 1 for registration and
    // 5 for login. The result is empty when there is no such code.
    static QString CodeSentTo(const QString &phone, int type)
    {
        bool ok = false;
        const QByteArray a = sim->Control(
            "GET", QStringLiteral("/_control/account/code?phone=%1&type=%2").arg(phone).arg(type), {}, &ok);
        return QJsonDocument::fromJson(a).object().value(QStringLiteral("code")).toString();
    }

    void SetPasswordMode(bool on)
    {
        controls.LoginExchange->SetCheck(on);
        // The presenter reads the check box again here, so the mode switch takes effect only after
        // this call.
        presenter().SetLoginPasswd();
    }
    void Type(const QString &account, const QString &password)
    {
        controls.EditID->setText(account);
        controls.EditPW->setText(password);
    }
    // Starts the game and waits until the login it needs (if any) has been answered.
    void Start()
    {
        const int before = Log().value(QStringLiteral("requests")).toInt();
        presenter().StartGame();
        // With nothing pending, for example when a check fails before any request, this returns at
        // once.
        WaitFor([&] { return app->Account()->Pending() == 0; });
        Q_UNUSED(before);
    }
    // The text of the newest box, or empty when no box has been shown.
    QString LastBox() const { return boxes.empty() ? QString() : boxes.back().text; }

    static TSimProcess *sim;
    QTemporaryDir tmp;
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    TExecutableStructure record;
    THookPrompter prompter;
    std::unique_ptr<TuClientApp> app;
    TMainPresenter &presenter() { return app->Presenter(); }
    TMainForm *main = nullptr;
    TBoundControls controls;
    TFrmNewAccount *newAccount = nullptr;
    TFRMChangePWD *changePwd = nullptr;
    TfrmGetBackPwd *getBackPwd = nullptr;
    TFrmPhoneRegAccount *phoneReg = nullptr;
    std::vector<TBox> boxes;
    QStringList confirms;
    bool confirmAnswer = true;
    // Milliseconds returned by the presenter's tick clock. It starts at 5000 so that a deadline is
    // never 0.
    quint32 now = 5000;
    int expectedBadSignatures = 0;
};
// Shared by every test of the suite. SetUp checks that it exists before each test.
TSimProcess *AccountFlow::sim = nullptr;

TEST_F(AccountFlow, DemoAccountLogsInAndReachesTheGameStart)
{
    // The spy counts how many times the play sequence continued past the login.
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    Type(QStringLiteral("demo"), QStringLiteral("demo1234"));
    Start();
    EXPECT_EQ(started.count(), 1);
    // The game start itself follows: with no server chosen here it stops at its first check.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(LastBox(), QStringLiteral("请先选择游戏区！"));
    const TLoginState &s = app->State().Login;
    EXPECT_FALSE(s.UserId.isEmpty());
    EXPECT_EQ(s.LastUserId, s.UserId);
    EXPECT_FALSE(s.Token.isEmpty());
    EXPECT_EQ(s.UserName, QStringLiteral("demo"));
    // Uid is built as "u" followed by UserId.
    EXPECT_EQ(s.Uid, QStringLiteral("u") + s.UserId);
    EXPECT_FALSE(s.SmallId.isEmpty());
    EXPECT_EQ(s.DefaultAccount, QStringLiteral("demo"));

    // Logged in: the next start goes straight on, without a request.
    const int requests = Log().value(QStringLiteral("requests")).toInt();
    // With UserId still set, StartGame continues at once and the simulator's request count stays
    // the same.
    presenter().StartGame();
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(Log().value(QStringLiteral("requests")).toInt(), requests);
}

TEST_F(AccountFlow, EmptyInputsAreToldBeforeAnyRequest)
{
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    Type(QString(), QStringLiteral("x"));
    presenter().StartGame();
    // The first start fails on the empty account; this one fails on the empty password.
    Type(QStringLiteral(" "), QString()); // not trimmed: a blank account passes the first check
    presenter().StartGame();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("用户名不能为空！"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("密码不能为空！"));
    for (const TBox &b : boxes) {
        EXPECT_EQ(b.title, QStringLiteral("提示"));
        EXPECT_EQ(b.icon, QMessageBox::Critical);
    }
    // The typed account is stored as the default even though both starts stopped before any
    // request.
    EXPECT_EQ(app->State().Login.DefaultAccount, QStringLiteral(" "));
    EXPECT_EQ(Log().value(QStringLiteral("requests")).toInt(), 0);
    EXPECT_EQ(started.count(), 0);
}

TEST_F(AccountFlow, WrongPasswordAndPhoneModeAreTheServicesToJudge)
{
    Type(QStringLiteral("demo"), QStringLiteral("wrong"));
    Start();
    EXPECT_EQ(LastBox(), QStringLiteral("账号或密码错误"));
    Type(QStringLiteral("nobody"), QStringLiteral("x"));
    Start();
    EXPECT_EQ(LastBox(), QStringLiteral("登录失败，账号不存在"));
    // Phone mode sends the password as a code: no code was sent, so it is refused.
    SetPasswordMode(false);
    EXPECT_FALSE(controls.PhoneBtn->isHidden());
    Type(QStringLiteral("demo"), QStringLiteral("demo1234"));
    Start();
    EXPECT_EQ(LastBox(), QStringLiteral("验证码错误或已过期"));
    EXPECT_TRUE(app->State().Login.UserId.isEmpty());
    // A failed login keeps the typed name but sets no UserId.
    EXPECT_EQ(app->State().Login.UserName, QStringLiteral("demo"));
}

TEST_F(AccountFlow, UnverifiedWithPageLogsOutOnOkAndOnCancel)
{
    TUrlCatcher catcher;
    // http URLs go to the catcher instead of a browser; the handler is removed at the end of the
    // test.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    const QString page = sim->Url(QStringLiteral("/realname"));
    Settings({{"realname", "unverified"}, {"real_url", page}});
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        confirmAnswer = ok;
        confirms.clear();
        Type(QStringLiteral("demo"), QStringLiteral("demo1234"));
        Start();
        ASSERT_EQ(confirms.size(), 1);
        // The question text ends with a CR LF and then the page from the settings.
        EXPECT_EQ(confirms[0],
                  QStringLiteral("实名认证提示|检测账户未实名认证，确认跳转到网站进行实名认证？\r\n") + page);
        EXPECT_TRUE(app->State().Login.UserId.isEmpty());
        EXPECT_TRUE(app->State().Login.SmallId.isEmpty());
        // Both answers end the session but keep LastUserId, so the last account is still known.
        EXPECT_FALSE(app->State().Login.LastUserId.isEmpty());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(page)}); // opened on OK only
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(presenter().RealNameDialog(), nullptr);
}

TEST_F(AccountFlow, RealNameDialogLogsOutWhenItGoes)
{
    CreateAccount(QStringLiteral("walker"), QStringLiteral("walk1234"), false);
    Type(QStringLiteral("walker"), QStringLiteral("walk1234"));
    Start();
    QPointer<TFrmRealName> dialog = presenter().RealNameDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog opens while the user is logged in and stays on top, modal, until it is answered.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("实名认证"));
    EXPECT_FALSE(app->State().Login.UserId.isEmpty()); // logged in while it is open
    EXPECT_FALSE(app->State().Login.SmallId.isEmpty());

    dialog->Form().Button2->click();
    // The QPointer turns null only when the dialog is deleted, so this waits for the dialog to
    // really go, not just to hide.
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(app->State().Login.UserId.isEmpty());
    EXPECT_TRUE(app->State().Login.SmallId.isEmpty());

    // Escape ends it too, and nothing is left logged in for the next start.
    Start();
    // Logging out on close leaves UserId empty, so this start logs in again and opens a new
    // dialog.
    dialog = presenter().RealNameDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(app->State().Login.UserId.isEmpty());
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    Start(); // logs in again: the dialog once more, no game start
    EXPECT_EQ(started.count(), 0);
    EXPECT_NE(presenter().RealNameDialog(), nullptr);
}

// As a new user would: register in the dialog, log in, meet the real-name dialog, verify, log in
// again and reach the game start. Nothing secret reaches the trace on the way.
TEST_F(AccountFlow, NewUserRegistersVerifiesAndStarts)
{
    // The trace goes to the test's own folder so that, at the end, it can be searched for secrets.
    const QString trace = tmp.filePath(QStringLiteral("trace.log"));
    qputenv("VANTOR_TRACE", trace.toLocal8Bit());
    ReloadTraceTarget();
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);

    auto &f = newAccount->Form();
    newAccount->show();
    f.edID->setText(QStringLiteral("hero2024"));
    f.edPwd->setText(QStringLiteral("pw9876"));
    f.edPwd1->setText(QStringLiteral("pw9876"));
    f.edName->setText(QStringLiteral("张三"));
    f.EditNo->setText(QStringLiteral("11010519491231002X"));
    // Registration goes through the dialog's OK button; the dialog closes only after the service
    // accepts.
    f.sbOK->click();
    ASSERT_TRUE(WaitFor([&] { return !newAccount->isVisible(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("注册成功。"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_TRUE(f.edID->text().isEmpty()); // closed and reset
    EXPECT_TRUE(app->State().Login.UserId.isEmpty());
    EXPECT_EQ(app->State().Login.UserName, QStringLiteral("hero2024"));

    // The same name again: the service says it exists.
    newAccount->show();
    f.edID->setText(QStringLiteral("hero2024"));
    f.edPwd->setText(QStringLiteral("pw9876"));
    f.edPwd1->setText(QStringLiteral("pw9876"));
    f.sbOK->click();
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1].text, QStringLiteral("注册失败，该账号已存在"));
    EXPECT_TRUE(newAccount->isVisible());
    EXPECT_EQ(f.edID->text(), QStringLiteral("hero2024")); // inputs stay
    // Closes the dialog so that the inputs it kept are cleared before the login below.
    newAccount->CloseForm();

    Type(QStringLiteral("hero2024"), QStringLiteral("pw9876"));
    Start();
    QPointer<TFrmRealName> dialog = presenter().RealNameDialog();
    ASSERT_NE(dialog, nullptr);
    // The first session's token is kept here, because the verification logs out and a later login
    // gets a new one.
    const QString token = app->State().Login.Token;
    dialog->Form().editCardName->setText(QStringLiteral("张三"));
    dialog->Form().EditCardId->setText(QStringLiteral("110105194912310021")); // wrong check digit
    dialog->Form().Button1->click();
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == 3; }));
    EXPECT_EQ(boxes[2].text, QStringLiteral("身份证号码格式错误"));
    EXPECT_FALSE(dialog.isNull()); // stays for another try

    dialog->Form().EditCardId->setText(QStringLiteral("11010519491231002X"));
    dialog->Form().Button1->click();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[3].title, QStringLiteral("实名认证成功"));
    EXPECT_EQ(boxes[3].text, QStringLiteral("已完成认证！请重新登录进入游戏"));
    // Verification ends the session, so the game start waits for the next login.
    EXPECT_TRUE(app->State().Login.UserId.isEmpty());
    EXPECT_EQ(started.count(), 0);

    Start();
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(app->State().Login.UserId.isEmpty());

    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    const QByteArray lines = testutil::ReadFile(trace);
    EXPECT_TRUE(lines.contains("hero2024")) << "the trace was written";
    // The password, the ID number and both tokens must be absent from the trace, while the account
    // name must be present.
    for (const QString &secret :
         {QStringLiteral("pw9876"), QStringLiteral("11010519491231002X"), token, app->State().Login.Token})
        EXPECT_FALSE(lines.contains(secret.toUtf8())) << secret.toStdString();
}

TEST_F(AccountFlow, RegistrationChecksStopAtTheFirstFailure)
{
    auto &f = newAccount->Form();
    // Each case fails one registration check, and the box shows that check's message; focus is
    // given for each case but is not read below.
    const struct {
        const char *id, *pwd, *pwd1;
        const char *message;
        QWidget *focus;
    } cases[] = {
        {"abc", "pw12", "pw12", "账号长度必须大于4位！", f.edID},
        {"ab中d", "pw12", "pw12", "账号不支持中文.", f.edID},
    };
    newAccount->show();
    for (const auto &c : cases) {
        f.edID->setText(QString::fromUtf8(c.id));
        f.edPwd->setText(QString::fromUtf8(c.pwd));
        f.edPwd1->setText(QString::fromUtf8(c.pwd1));
        f.sbOK->click();
        EXPECT_EQ(LastBox(), QString::fromUtf8(c.message));
    }
    // Four characters, full-width Latin among them, are accepted.
    f.edID->setText(QStringLiteral("ｈｅｒo"));
    // Only the account changes; the passwords from the last case stay in their fields, so this
    // attempt passes every check.
    f.sbOK->click();
    ASSERT_TRUE(WaitFor([&] { return !newAccount->isVisible(); }));
    EXPECT_EQ(LastBox(), QStringLiteral("注册成功。"));
    // One request in all: the refused cases were stopped before reaching the service.
    EXPECT_EQ(Log().value(QStringLiteral("requests")).toInt(), 1);
}

TEST_F(AccountFlow, PhoneCodeCountdownThenPhoneRegistrationAndPhoneLogin)
{
    const QString phone = QStringLiteral("13800138000");
    // The registration dialog's own countdown.
    auto &f = phoneReg->Form();
    phoneReg->show();
    f.edID->setText(phone);
    f.SendRegPhoneBtn->click();
    ASSERT_TRUE(WaitFor([&] { return !f.SendRegPhoneBtn->isEnabled(); }));
    // The registration dialog's own countdown starts at 60 and disables its button.
    EXPECT_EQ(f.SendRegPhoneBtn->text(), QStringLiteral("60"));
    EXPECT_TRUE(phoneReg->Timer1()->isActive());
    EXPECT_FALSE(presenter().MiniTimer()->isActive()); // a registration code never starts the main countdown
    const QString regCode = CodeSentTo(phone, 1);
    // The simulator's registration code is six characters long.
    ASSERT_EQ(regCode.size(), 6);

    // In this dialog edPwd takes the code and EditPasswd takes the new password.
    f.edPwd->setText(regCode);
    f.EditPasswd->setText(QStringLiteral("phone1234"));
    f.sbOK->click();
    ASSERT_TRUE(WaitFor([&] { return !phoneReg->isVisible(); }));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, QStringLiteral("账号注册"));
    EXPECT_EQ(boxes.back().text, QStringLiteral("注册成功。"));
    EXPECT_EQ(app->State().Login.UserName, phone);
    EXPECT_FALSE(app->State().Login.Uid.isEmpty());
    EXPECT_TRUE(app->State().Login.UserId.isEmpty()); // not logged in
    EXPECT_EQ(f.edID->text(), phone);                 // closing keeps the inputs ...
    EXPECT_TRUE(phoneReg->Timer1()->isActive());      // ... and the countdown

    // The main window's phone button: a login code, its countdown on the controlled clock.
    Settings({{"realname", "verified"}});
    // Verified accounts skip the real-name dialog, so the phone login below can reach the game
    // start.
    SetPasswordMode(false);
    Type(phone, QString());
    // A 5 ms interval lets the countdown react quickly to changes of now.
    presenter().MiniTimer()->setInterval(5);
    presenter().PhoneLbMouseDown(controls.PhoneBtn, Qt::LeftButton, QPoint());
    ASSERT_TRUE(WaitFor([&] { return presenter().MiniTimer()->isActive(); }));
    EXPECT_FALSE(controls.PhoneBtn->isEnabled());
    // The deadline is on the fixture's clock: now 5000 plus 60000 gives 65000.
    EXPECT_EQ(presenter().PhoneTickCount(), now + 60000);
    now += 1500;
    // After 1500 ms, 60000 - 1500 = 58500 ms are left, which the button shows as 58 seconds.
    ASSERT_TRUE(WaitFor([&] { return controls.PhoneBtn->text() == QStringLiteral("58秒后"); }));
    const QString loginCode = CodeSentTo(phone, 5);
    controls.EditPW->setText(loginCode);
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    Start();
    EXPECT_EQ(started.count(), 1) << LastBox().toStdString();
    // Moving the clock a full minute ahead passes the deadline, so the next tick stops the timer
    // and restores the button's text.
    now += 60000;
    ASSERT_TRUE(WaitFor([&] { return !presenter().MiniTimer()->isActive(); }));
    EXPECT_TRUE(controls.PhoneBtn->isEnabled());
    EXPECT_EQ(controls.PhoneBtn->text(), QStringLiteral("获取验证码"));

    // And with its password.
    app->State().Login.UserId.clear();
    // UserId was cleared, so this start logs in again, now with the password chosen at
    // registration.
    SetPasswordMode(true);
    Type(phone, QStringLiteral("phone1234"));
    Start();
    EXPECT_EQ(started.count(), 2);
}

TEST_F(AccountFlow, ChangePasswordThenLogInWithTheNewOne)
{
    CreateAccount(QStringLiteral("changer"), QStringLiteral("old12345"), true);
    auto &f = changePwd->Form();
    // Fills every field with the same account and new password; only the old password changes
    // between the two attempts.
    auto fill = [&](const char *old) {
        f.edtID->setText(QStringLiteral("changer"));
        f.edtOld->setText(QString::fromUtf8(old));
        f.edtNew->setText(QStringLiteral("new12345"));
        f.edtNew1->setText(QStringLiteral("new12345"));
    };
    changePwd->show();
    fill("notmine");
    f.btnOK->click();
    EXPECT_FALSE(f.btnOK->isEnabled()); // while the request runs, and after a refusal
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    EXPECT_EQ(LastBox(), QStringLiteral("原密码错误"));
    EXPECT_FALSE(f.btnOK->isEnabled());
    changePwd->CloseForm(); // closing enables it again

    changePwd->show();
    fill("old12345");
    f.btnOK->click();
    ASSERT_TRUE(WaitFor([&] { return !changePwd->isVisible(); }));
    EXPECT_EQ(LastBox(), QStringLiteral("密码修改成功"));
    EXPECT_EQ(boxes.back().icon, QMessageBox::Information);
    EXPECT_TRUE(f.edtID->text().isEmpty());

    Type(QStringLiteral("changer"), QStringLiteral("old12345"));
    Start();
    // The old password is refused after the change, and no game start follows.
    EXPECT_EQ(LastBox(), QStringLiteral("账号或密码错误"));
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    Type(QStringLiteral("changer"), QStringLiteral("new12345"));
    Start();
    EXPECT_EQ(started.count(), 1);
}

TEST_F(AccountFlow, RecoveryGoesToTheGateAndItsReplyDecides)
{
    auto &f = getBackPwd->Form();
    // Fills the recovery form; only the second answer varies between the attempts.
    auto fill = [&](const QString &answer2) {
        f.edtID->setText(QStringLiteral("forgetful"));
        f.edBtd->setText(QStringLiteral("2000-01-01"));
        f.edQ1->setText(QStringLiteral("小学"));
        f.edA1->setText(QStringLiteral("星光小学"));
        f.edQ2->setText(QStringLiteral("宠物"));
        f.edA2->setText(answer2);
        f.edPwd->setText(QStringLiteral("found123"));
    };
    // Not connected: told so, and the button takes input again.
    getBackPwd->show();
    fill(QStringLiteral("旺财"));
    f.btnOK->click();
    // Without a gate connection no request is made, and the button is enabled again at once.
    EXPECT_EQ(LastBox(), QStringLiteral("未连接到游戏服务器，无法找回密码，请连接服务器后重试。"));
    EXPECT_TRUE(f.btnOK->isEnabled());

    CreateAccount(QStringLiteral("forgetful"), QStringLiteral("lost1234"), true);
    // Stores the recovery answers on the simulator; the second answer decides each attempt below.
    Control("POST", QStringLiteral("/_control/account/recovery"),
            Json({{"username", "forgetful"},
                  {"birthday", "2000-01-01"},
                  {"q1", "小学"},
                  {"a1", "星光小学"},
                  {"q2", "宠物"},
                  {"a2", "旺财"}}));
    // Connects to the gate whose port is in the start line. The wait below lasts until the link is
    // connected and needs no token.
    app->Link()->ConnectServer(QStringLiteral("127.0.0.1"), sim->StartLine().value(QStringLiteral("gate.101")).toInt(),
                               QString());
    ASSERT_TRUE(WaitFor([&] { return app->Link()->Connected() && !app->Link()->NeedTokenID(); }));

    fill(QStringLiteral("小强"));
    f.btnOK->click();
    // The button stays disabled until the gate replies; the wait below ends at that reply.
    EXPECT_FALSE(f.btnOK->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return f.btnOK->isEnabled(); }));
    EXPECT_EQ(LastBox(), QStringLiteral("答案输入不正确！！！"));
    EXPECT_EQ(boxes.back().icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.back().title, QStringLiteral("提示信息"));

    // The right answer sets found123 as the new password, and the login below uses it.
    fill(QStringLiteral("旺财"));
    f.btnOK->click();
    ASSERT_TRUE(WaitFor([&] { return !getBackPwd->isVisible(); }));
    EXPECT_EQ(LastBox(), QStringLiteral("密码找回成功。"));
    EXPECT_TRUE(f.edtID->text().isEmpty());

    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    Type(QStringLiteral("forgetful"), QStringLiteral("found123"));
    Start();
    EXPECT_EQ(started.count(), 1);
}

TEST_F(AccountFlow, BadRepliesGiveTheFailureMessageAndNothingElse)
{
    // Each mode makes the simulator answer /v1/login badly in one way; a null message means no box
    // may be shown.
    const struct {
        const char *mode;
        const char *message; // none: no box
    } cases[] = {
        {"empty", nullptr},
        {"notjson", "连接服务器失败."},
        {"exists", "登录失败，该账号已存在"},
        {"nodata", "获取令牌错误！"},
        // verified, but no id to start the game with
        {"nouserid", "登录失败, 原因:登录应答没有用户编号"},
    };
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // The fault changes only the login answer; UserId must stay empty in every mode.
        Control("POST", QStringLiteral("/_control/account/fault"), Json({{"path", "/v1/login"}, {"mode", c.mode}}));
        boxes.clear();
        Type(QStringLiteral("demo"), QStringLiteral("demo1234"));
        Start();
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_TRUE(app->State().Login.UserId.isEmpty());
    }
    EXPECT_EQ(started.count(), 0);

    // A request signed with another key is refused, and the launcher shows why.
    Control("POST", QStringLiteral("/_control/account/reset"), "{}");
    // The request is signed with a key the service does not hold, so the service refuses it, and
    // its reason is shown.
    app->Account()->SetSignKey(QStringLiteral("not-the-service-key"));
    boxes.clear();
    Start();
    EXPECT_EQ(LastBox(), QStringLiteral("签名错误"));
    // TearDown checks the simulator's count of bad signatures, so this single one is expected
    // rather than a failure.
    expectedBadSignatures = 1;
}

TEST_F(AccountFlow, StalledServiceEndsInTheTransportMessageWhileTheLoopRuns)
{
    // Short stall and overall limits make the stalled login end within seconds.
    http::THttpLimits limits = http::THttpLimits::Document();
    limits.StallTimeoutMs = 3000;
    limits.OverallTimeoutMs = 6000;
    app->Account()->SetLimits(limits);
    Control("POST", QStringLiteral("/_control/account/fault"), Json({{"path", "/v1/login"}, {"mode", "stall"}}));
    Type(QStringLiteral("demo"), QStringLiteral("demo1234"));
    int ticks = 0;
    // The ticker counts event-loop turns while the login is pending, to show that the request does
    // not block the loop.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    presenter().StartGame();
    // One request pending right after StartGame shows that the login runs without blocking.
    EXPECT_EQ(app->Account()->Pending(), 1);
    presenter().StartGame(); // a press during the login starts no second one
    ASSERT_TRUE(WaitFor([&] { return app->Account()->Pending() == 0; }, 60000));
    EXPECT_GT(ticks, 10) << "the event loop kept running during the request";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(LastBox().startsWith(QStringLiteral("登录失败, 原因:"))) << LastBox().toStdString();
    EXPECT_TRUE(app->State().Login.UserId.isEmpty());
    // The simulator's log must show exactly one stalled request, so the second press really sent
    // nothing.
    int stalled = 0;
    for (const QJsonValue &e : Log().value(QStringLiteral("entries")).toArray())
        stalled += e.toObject().value(QStringLiteral("outcome")).toString() == u"stalled";
    EXPECT_EQ(stalled, 1);
}

// https: refused without the certificate named, trusted with it. (Qt keeps a connection's TLS
// settings for as long as it caches the connection, so each case has a launcher of its own.)
TEST_F(AccountFlow, HttpsRefusesAnUntrustedCertificate)
{
    // Points the account service at the simulator's https port, whose certificate nothing trusts
    // yet.
    app->Account()->SetBaseUrl(
        QStringLiteral("https://127.0.0.1:%1").arg(sim->StartLine().value(QStringLiteral("https")).toInt()));
    Type(QStringLiteral("demo"), QStringLiteral("demo1234"));
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(LastBox().startsWith(QStringLiteral("登录失败, 原因:untrusted certificate from 127.0.0.1")))
        << LastBox().toStdString();
    // The request never reached the service: it was refused during the TLS setup.
    EXPECT_EQ(Log().value(QStringLiteral("requests")).toInt(), 0);
    EXPECT_TRUE(app->State().Login.UserId.isEmpty());
}

TEST_F(AccountFlow, HttpsTrustsTheNamedCertificate)
{
    // The trust variable names the simulator's certificate file, taken from its start line.
    qputenv(http::kTrustVariable, sim->StartLine().value(QStringLiteral("cert")).toString().toLocal8Bit());
    app->Account()->SetBaseUrl(
        QStringLiteral("https://127.0.0.1:%1").arg(sim->StartLine().value(QStringLiteral("https")).toInt()));
    QSignalSpy started(app->Play(), &TPlaySequence::GameStartContinued);
    Type(QStringLiteral("demo"), QStringLiteral("demo1234"));
    Start();
    EXPECT_EQ(started.count(), 1) << LastBox().toStdString();
    EXPECT_EQ(Log().value(QStringLiteral("requests")).toInt(), 1);
}

TEST(AccountDatabase, HoldsNoPasswordInTheClear)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("accounts.sqlite"));
    TSimProcess own;
    QString error;
    // The simulator gets its own account database file, no gates and a demo account, so the file
    // can be read once the simulator stops.
    ASSERT_TRUE(own.Start({QStringLiteral("--gates"), QString(), QStringLiteral("--accounts"), db,
                           QStringLiteral("--demo-account"), QStringLiteral("owner:Demo#Pass1")},
                          &error))
        << error.toStdString();
    bool registered = false, changed = false;
    {
        // The client (and its kept-alive connection) goes before the simulator stops.
        TExecutableStructure record;
        TAppState state;
        QNetworkAccessManager nam;
        // The client uses the simulator's base URL and its own network manager; both go out of
        // scope before Stop.
        TAccountClient client(record, state, &nam);
        client.SetBaseUrl(own.Base());
        client.RegisterAccount(
            TNewAccountInput{QStringLiteral("keeper"), QStringLiteral("Clear#Text9"), QString(), QString()},
            [&](bool ok) { registered = ok; });
        ASSERT_TRUE(WaitFor([&] { return client.Pending() == 0; }));
        client.ChangePasswdParam(QStringLiteral("keeper"), QStringLiteral("Next#Word7"), QStringLiteral("Next#Word7"),
                                 QStringLiteral("Clear#Text9"), [&](bool ok) { changed = ok; });
        ASSERT_TRUE(WaitFor([&] { return client.Pending() == 0; }));
    }
    EXPECT_TRUE(registered && changed);
    // Exit code 0 means the simulator ended normally, so the database file has been written and
    // closed.
    EXPECT_EQ(own.Stop(), 0);

    const QByteArray bytes = testutil::ReadFile(db);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.contains("keeper"));
    // The account is stored with a pbkdf2-sha256 marker, and none of the three passwords appears
    // anywhere in the file's bytes.
    EXPECT_TRUE(bytes.contains("pbkdf2-sha256$"));
    for (const char *password : {"Demo#Pass1", "Clear#Text9", "Next#Word7"})
        EXPECT_FALSE(bytes.contains(password)) << password;
}

} // namespace

#include "account_flow_test.moc"
