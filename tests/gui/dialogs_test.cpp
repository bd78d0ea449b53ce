/*
 * These tests cover the account dialogs, the verification-code countdown and the colour-depth
 * notice. Each dialog gets a TRecorder callback through SetMessageBox, so its checks append an
 * icon, title, text and the focused widget instead of opening a modal box. Table-driven tests fill
 * the inputs, click the submit button and compare the single recorded box with the first check
 * that should fail. The recovery dialog also takes a sender lambda, which captures the request and
 * returns an outcome the test can change. The countdown is driven by passing explicit tick values
 * rather than waiting on a real clock.
 */
#include "gui/changepwd.h"
#include "gui/controls.h"
#include "gui/countdown.h"
#include "gui/getbackpwd.h"
#include "gui/messagebox.h"
#include "gui/newaccount.h"
#include "gui/phoneregaccount.h"
#include "gui/realname.h"
#include "ui_changepwd.h"
#include "ui_getbackpwd.h"
#include "ui_newaccount.h"
#include "ui_phoneregaccount.h"
#include "ui_realname.h"

#include <QApplication>
#include <QPushButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// What the dialogs tell, instead of modal boxes; and where the focus was when they told it.
struct TRecorder {
    // The focus field is read at the moment the box is requested. This shows where the dialog
    // moved focus before it told the user anything.
    struct TBox {
        QMessageBox::Icon icon;
        QString title, text;
        QWidget *focus;
    };
    std::vector<TBox> boxes;
    // The lambda captures this and ignores the parent argument. The recorder must be alive
    // whenever the dialog calls it.
    TMessageBoxFn Fn()
    {
        return [this](QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text) {
            boxes.push_back({icon, title, text, QApplication::focusWidget()});
        };
    }
};

} // namespace

// Checks the static settings, then what showing, submitting, Initialize and closing do to the
// inputs and the buttons.
TEST(AccountDialogs, NewAccountForm)
{
    TFrmNewAccount d;
    TRecorder told;
    d.SetMessageBox(told.Fn());
    auto &f = d.Form();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("注册新帐号"));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f.edID->maxLength(), 20);
    for (QLineEdit *e : {f.edPwd, f.edPwd1}) {
        EXPECT_EQ(e->maxLength(), 10);
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    }
    EXPECT_TRUE(f.sbOK->isDefault());

    // The phone page is hidden every time the dialog shows.
    d.show();
    // The phone page stays in the tab widget but is made invisible by its index. The first page is
    // left current.
    EXPECT_FALSE(f.RegPage->isTabVisible(f.RegPage->indexOf(f.TabSheet2)));
    EXPECT_EQ(f.RegPage->currentWidget(), f.TabSheet1);

    // The spy counts emissions of sbOKClick. Clicking with an empty account still emits it once,
    // and the validation produces the box.
    QSignalSpy submit(&d, &TFrmNewAccount::sbOKClick);
    f.sbOK->click();
    EXPECT_EQ(submit.count(), 1);
    // Only one box appears, so the first failing check stops the remaining checks.
    EXPECT_EQ(told.boxes.size(), 1u); // the empty account

    f.edID->setText(QStringLiteral("hero01"));
    f.edQ1->setText(QStringLiteral("q"));
    f.sbOK->setEnabled(false);
    f.BtnCancel->setEnabled(false);
    // Initialize is called with a null argument. It re-enables both buttons and leaves the typed
    // text alone.
    d.Initialize(nullptr);
    EXPECT_TRUE(f.sbOK->isEnabled() && f.BtnCancel->isEnabled());
    EXPECT_EQ(f.edID->text(), QStringLiteral("hero01")); // inputs stay while open

    f.sbOK->setEnabled(false);
    // close() behaves like the title-bar close box: it hides the dialog, clears the inputs and
    // re-enables OK.
    d.close(); // the close box
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(f.edID->text().isEmpty() && f.edQ1->text().isEmpty());
    EXPECT_TRUE(f.sbOK->isEnabled());
}

TEST(AccountDialogs, ChangePasswordForm)
{
    TFRMChangePWD d;
    auto &f = d.Form();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("修改密码"));
    // 32767 is QLineEdit's default maximum, so the account field has no length limit of its own.
    EXPECT_EQ(f.edtID->maxLength(), 32767);
    for (QLineEdit *e : {f.edtOld, f.edtNew, f.edtNew1}) {
        EXPECT_EQ(e->maxLength(), 10);
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    }
    d.show();
    // The phone-code button is hidden once the dialog is shown.
    EXPECT_FALSE(f.PhoneCodeBtn->isVisible());
    EXPECT_EQ(f.btnOK->text(), QStringLiteral("提交"));

    for (QLineEdit *e : {f.edtID, f.edtOld, f.edtNew, f.edtNew1})
        e->setText(QStringLiteral("x"));
    f.btnOK->setEnabled(false);
    // Cancel hides the dialog, clears all four inputs and re-enables the submit button, even
    // though the test disabled it.
    f.BitBtn2->click(); // cancel
    EXPECT_FALSE(d.isVisible());
    for (QLineEdit *e : {f.edtID, f.edtOld, f.edtNew, f.edtNew1})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(f.btnOK->isEnabled());
}

TEST(AccountDialogs, RecoveryForm)
{
    TfrmGetBackPwd d;
    TRecorder told;
    d.SetMessageBox(told.Fn());
    auto &f = d.Form();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("找回密码"));
    // Unlike the other dialogs' password fields, the new password here is not masked.
    EXPECT_EQ(f.edPwd->echoMode(), QLineEdit::Normal); // typed in clear
    QSignalSpy submit(&d, &TfrmGetBackPwd::btnOKClick);
    d.show();
    f.btnOK->click();
    EXPECT_EQ(submit.count(), 1);
    f.edA2->setText(QStringLiteral("x"));
    f.btnOK->setEnabled(false);
    // CloseForm performs the same reset as the other dialogs' cancel paths: the inputs are cleared
    // and OK is enabled.
    d.CloseForm();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(f.edA2->text().isEmpty());
    EXPECT_TRUE(f.btnOK->isEnabled());
}

// Each row fills the inputs, presses the submit button and expects the first failing check's
// message, title, icon and focus; nullptr as the message: every check passed.
TEST(AccountDialogs, NewAccountChecksInTheirOrder)
{
    TFrmNewAccount d;
    TRecorder told;
    d.SetMessageBox(told.Fn());
    auto &f = d.Form();
    d.show();
    // The dialog is made the active window so that QApplication::focusWidget reports its focus
    // rather than null.
    QApplication::setActiveWindow(&d);
    const QString info = QStringLiteral("提示信息");
    // Rows with chineseRule expect the title 提示 with a Critical icon. All other rows expect the
    // info title with no icon.
    const struct {
        const char *id, *pwd, *pwd1;
        const char *message;
        QLineEdit *focus;
        bool chineseRule;
    } cases[] = {
        {"   ", "pw12", "pw12", "账号必须输入！", f.edID, false},
        {" abc ", "pw12", "pw12", "账号长度必须大于4位！", f.edID, false},
        {"abcd", " ", " ", "密码不可为空！", f.edPwd, false},
        {"abcd", "pw1", "pw1", "密码长度必须大于4位！", f.edPwd, false},
        {"abcd", "pw12", "pw12 ", "两次密码输入不一致！", f.edPwd, false},
        {"ab中d", "pw12", "pw12", "账号不支持中文.", f.edID, true},
        {"abc〇", "pw12", "pw12", "账号不支持中文.", f.edID, true},
        {"abcd", "pw12", "pw12", nullptr, nullptr, false},
        {"ａｂｃｄ", "pw12", "pw12", nullptr, nullptr, false}, // full-width Latin
    };
    // Rows 2 and 5 show the rules. " abc " is trimmed to three characters before the length check.
    // "pw12 " against "pw12" counts as a mismatch, and focus goes to the first password field. 〇
    // is rejected like a CJK character, while full-width Latin passes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        told.boxes.clear();
        f.edID->setText(QString::fromUtf8(c.id));
        f.edPwd->setText(QString::fromUtf8(c.pwd));
        f.edPwd1->setText(QString::fromUtf8(c.pwd1));
        // Focus is parked on the button before each click. A recorded focus of edID or edPwd
        // therefore proves that the dialog moved it.
        f.sbOK->setFocus();
        f.sbOK->click();
        if (!c.message) {
            EXPECT_TRUE(told.boxes.empty());
            continue;
        }
        ASSERT_EQ(told.boxes.size(), 1u);
        EXPECT_EQ(told.boxes[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(told.boxes[0].title, c.chineseRule ? QStringLiteral("提示") : info);
        EXPECT_EQ(told.boxes[0].icon, c.chineseRule ? QMessageBox::Critical : QMessageBox::NoIcon);
        EXPECT_EQ(told.boxes[0].focus, c.focus);
        // A failed check leaves both buttons usable, unlike the change-password form, whose
        // passing path disables OK.
        EXPECT_TRUE(f.sbOK->isEnabled() && f.BtnCancel->isEnabled()); // never disabled
    }
}

TEST(AccountDialogs, ChangePasswordChecksInTheirOrder)
{
    TFRMChangePWD d;
    TRecorder told;
    d.SetMessageBox(told.Fn());
    auto &f = d.Form();
    d.show();
    const struct {
        const char *id, *old, *pwd, *pwd1;
        const char *message;
    } cases[] = {
        {" ", "o", "n", "n", "帐号必须输入"},
        {"a", " ", "n", "n", "旧密码必须输入"},
        {"a", "o", " ", " ", "两次新密码必须输入且必须保持一致"},
        {"a", "o", "new", "new ", "两次新密码必须输入且必须保持一致"}, // differ by a trailing space
        {"a", "pw", " pw", " pw", "密码修改时新旧密码不能完全一致"},   // equal once trimmed
        {"a", "old", "new", "new", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "passes");
        told.boxes.clear();
        // The button is re-enabled on every row, because the passing row disables it.
        f.btnOK->setEnabled(true);
        f.edtID->setText(QString::fromUtf8(c.id));
        f.edtOld->setText(QString::fromUtf8(c.old));
        f.edtNew->setText(QString::fromUtf8(c.pwd));
        // Row four shows that new passwords are compared untrimmed, since "new" and "new " differ.
        // Row five shows that the new password is compared with the old one after trimming: " pw"
        // matches "pw".
        f.edtNew1->setText(QString::fromUtf8(c.pwd1));
        f.btnOK->click();
        if (!c.message) {
            EXPECT_TRUE(told.boxes.empty());
            // On a pass the button stays disabled, because the request has been handed on.
            EXPECT_FALSE(f.btnOK->isEnabled()); // handed over
            continue;
        }
        ASSERT_EQ(told.boxes.size(), 1u);
        EXPECT_EQ(told.boxes[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(told.boxes[0].title, QStringLiteral("提示"));
        EXPECT_EQ(told.boxes[0].icon, QMessageBox::NoIcon);
        EXPECT_TRUE(f.btnOK->isEnabled());
    }
}

TEST(AccountDialogs, RecoveryChecksInTheirOrderThenTheRequest)
{
    TfrmGetBackPwd d;
    TRecorder told;
    d.SetMessageBox(told.Fn());
    auto &f = d.Form();
    std::vector<TRecoveryRequest> sent;
    TRecoverySend outcome = TRecoverySend::Sent;
    // outcome is captured by reference, so changing it later alters what the next send returns.
    d.SetSender([&](const TRecoveryRequest &r) {
        sent.push_back(r);
        return outcome;
    });
    d.show();
    // The second question is checked before the first answer.
    QLineEdit *order[] = {f.edtID, f.edBtd, f.edQ1, f.edQ2, f.edA1, f.edA2, f.edPwd};
    const char *messages[] = {"帐号不能为空",  "生日不能为空",  "问题1不能为空", "问题2不能为空",
                              "答案1不能为空", "答案2不能为空", "新密码不能为空"};
    // Every field starts blank once trimmed, so each click trips exactly the next check in order.
    for (QLineEdit *e : order)
        e->setText(QStringLiteral(" "));
    for (size_t i = 0; i < std::size(order); ++i) {
        told.boxes.clear();
        f.btnOK->click();
        ASSERT_EQ(told.boxes.size(), 1u);
        EXPECT_EQ(told.boxes[0].text, QString::fromUtf8(messages[i]));
        // Row i fills its own field so that the next click moves on. For example, i = 0 sets the
        // account field to " v0 ", and the next message then concerns the birthday.
        order[i]->setText(QStringLiteral(" v%1 ").arg(i)); // untrimmed from here on
    }
    EXPECT_TRUE(sent.empty());
    told.boxes.clear();
    f.btnOK->click();
    ASSERT_EQ(sent.size(), 1u);
    // The request keeps the untrimmed text. Its members run: account (v0), new password (v6),
    // question 1 (v2), answer 1 (v4), question 2 (v3), answer 2 (v5), birthday (v1).
    EXPECT_EQ(sent[0], (TRecoveryRequest{QStringLiteral(" v0 "), QStringLiteral(" v6 "), QStringLiteral(" v2 "),
                                         QStringLiteral(" v4 "), QStringLiteral(" v3 "), QStringLiteral(" v5 "),
                                         QStringLiteral(" v1 ")}));
    EXPECT_TRUE(told.boxes.empty());
    EXPECT_FALSE(f.btnOK->isEnabled()); // until the gate answers

    // A NotConnected result shows a Critical box and gives the button back, so the user can retry.
    outcome = TRecoverySend::NotConnected;
    f.btnOK->setEnabled(true);
    f.btnOK->click();
    ASSERT_EQ(told.boxes.size(), 1u);
    EXPECT_EQ(told.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(f.btnOK->isEnabled());
}

TEST(AccountDialogs, PhoneRegistrationChecksInTheirOrder)
{
    TFrmPhoneRegAccount d;
    TRecorder told;
    d.SetMessageBox(told.Fn());
    auto &f = d.Form();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("手机账号注册"));
    EXPECT_EQ(f.GroupBox->title(), QStringLiteral("注册账号"));
    EXPECT_EQ(f.edID->maxLength(), 20);
    EXPECT_EQ(f.edPwd->maxLength(), 10);
    EXPECT_EQ(f.EditPasswd->maxLength(), 32);
    EXPECT_EQ(f.EditPasswd->echoMode(), QLineEdit::Password);
    // The skin hint holds the send button's resting caption, which is what the countdown restores.
    EXPECT_EQ(SkinHint(f.SendRegPhoneBtn), QStringLiteral("发送"));
    // The code timer stays idle until a code is requested.
    EXPECT_FALSE(d.Timer1()->isActive());
    d.show();
    QApplication::setActiveWindow(&d);
    const struct {
        const char *id, *code;
        const char *message;
        QLineEdit *focus;
        bool error;
    } cases[] = {
        {"  ", "1", "手机号必须输入！", f.edID, false},
        {"1380013800", "1", "手机号长度必须大于11位！", f.edID, false},
        {"13800138000", " ", "密码不可为空！", f.edPwd, false},
        {"13800138000 ", "1", "手机号必须是数字.", f.edID, true}, // a trailing space passes the length check
        {"1380013800a", "1", "手机号必须是数字.", f.edID, true},
        {"13800138000", "1", nullptr, nullptr, false},
    };
    // "1380013800" has 10 digits and fails the length check. The trailing-space row passes the
    // length check but fails the digit check, with the Critical icon.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        told.boxes.clear();
        f.edID->setText(QString::fromUtf8(c.id));
        f.edPwd->setText(QString::fromUtf8(c.code));
        f.sbOK->setFocus();
        f.sbOK->click();
        if (!c.message) {
            EXPECT_TRUE(told.boxes.empty());
            continue;
        }
        ASSERT_EQ(told.boxes.size(), 1u);
        EXPECT_EQ(told.boxes[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(told.boxes[0].title, c.error ? QStringLiteral("提示") : QStringLiteral("提示信息"));
        EXPECT_EQ(told.boxes[0].icon, c.error ? QMessageBox::Critical : QMessageBox::NoIcon);
        EXPECT_EQ(told.boxes[0].focus, c.focus);
    }
    // Closing keeps the inputs.
    f.BtnCancel->click();
    EXPECT_FALSE(d.isVisible());
    // Cancel hides the dialog but leaves the last account typed.
    EXPECT_EQ(f.edID->text(), QStringLiteral("13800138000"));
}

TEST(AccountDialogs, RealNameForm)
{
    // The dialog is built on the heap with no parent and deleted explicitly, so its destructor
    // runs inside the test.
    auto *d = new TFrmRealName(nullptr);
    auto &f = d->Form();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("实名认证"));
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f.Label1->wordWrap());
    EXPECT_TRUE(f.Label1->text().startsWith(QStringLiteral("按文化部《网络游戏管理暂行办法》要求")));
    EXPECT_EQ(f.Button1->text(), QStringLiteral("确认"));
    EXPECT_EQ(f.Button2->text(), QStringLiteral("取消"));
    delete d; // without a client nothing is logged out, nothing breaks
}

// The caption each tick shows on a clock the test moves.
TEST(CodeCountdown, CaptionsFollowTheClock)
{
    QPushButton button(QStringLiteral("获取验证码"));
    // The hint keeps the original caption so that it can be restored when the countdown ends.
    SetSkinHint(&button, button.text());
    QTimer timer;
    timer.setInterval(1000);
    quint32 deadline = 0;
    const quint32 start = 0xFFFF0000u; // the deadline lies past the tick count's wrap
    StartCodeCountdown(&button, deadline, start, &timer);
    // The deadline is 60000 ticks after start. The first caption is the bare "60", without the 秒后
    // suffix.
    EXPECT_EQ(deadline, start + 60000);
    EXPECT_EQ(button.text(), QStringLiteral("60"));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(timer.isActive());
    const struct {
        quint32 elapsed;
        const char *caption;
        bool running;
    } ticks[] = {
        {1000, "59秒后", true}, {1999, "58秒后", true},       {2000, "58秒后", true},
        {59500, "0秒后", true}, {60000, "获取验证码", false},
    };
    // The seconds shown are the remaining milliseconds divided by 1000 and rounded down. At 1999
    // elapsed, 58001 remain and the caption shows 58. At 59500, 500 remain and it shows 0. At
    // 60000, none remain, so the hint comes back and the timer stops.
    for (const auto &t : ticks) {
        SCOPED_TRACE(t.elapsed);
        CodeCountdownTick(&button, deadline, start + t.elapsed, &timer);
        EXPECT_EQ(button.text(), QString::fromUtf8(t.caption));
        EXPECT_EQ(timer.isActive(), t.running);
        EXPECT_EQ(button.isEnabled(), !t.running);
    }
    // With no countdown running the deadline has passed: a tick only restores the button.
    button.setEnabled(false);
    timer.start();
    // start + 120000 wraps the 32-bit tick to 54464, which is numerically below the deadline. The
    // tick must still restore the button and stop the timer.
    CodeCountdownTick(&button, deadline, start + 120000, &timer);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(timer.isActive());
    // A null button must be tolerated without a crash.
    CodeCountdownTick(nullptr, deadline, start, &timer); // a skin without the button
}

// The colour-depth notice is the toolkit's plain "show message" box: no icon, captioned with the
// launcher title. The box is found and answered from the event loop its exec() runs.
TEST(ColorDepthNotice, PlainBoxWithTheApplicationTitle)
{
    // The display name is global, so it is saved and restored around the call.
    const QString oldTitle = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QStringLiteral("凡陀登录器"));
    struct Seen {
        bool shown = false;
        // The icon starts as Critical, so a NoIcon result can only come from the box itself.
        QMessageBox::Icon icon = QMessageBox::Critical;
        QString title, text;
    } seen;
    int ticks = 0;
    QTimer poll;
    // The timer fires inside the modal loop that exec() runs. The first visible QMessageBox is
    // recorded and closed with Ok, which lets the call return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            seen = {true, box->icon(), box->windowTitle(), box->text()};
            box->done(QMessageBox::Ok);
            return;
        }
        // 500 polls at 10 ms each make the 5-second limit.
        if (++ticks > 500) // 5 s without a box: end every modal loop rather than hang
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
    });
    poll.start(10);
    // This call blocks until the poll closes the box.
    ShowColorDepthNotice(QStringLiteral("请您手动修改颜色位数为32位真彩色!"));
    poll.stop();
    QApplication::setApplicationDisplayName(oldTitle);

    // If no box was ever seen, the remaining checks would compare default values, so the test
    // stops here.
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.title, QStringLiteral("凡陀登录器"));
    EXPECT_EQ(seen.text, QStringLiteral("请您手动修改颜色位数为32位真彩色!"));
}
