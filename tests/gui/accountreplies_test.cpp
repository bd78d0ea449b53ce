/*
 * Checks HandleAccountReply, which takes reply text and decodes its header with the given
 * TMessageCoder. By Ident and Recog, it shows one message box and closes or re-enables one of
 * three account dialogs. The fixture opens all three dialogs filled in with their submit buttons
 * off, and routes every message box into a callback. That callback records the text, the icon and
 * the dialogs' state at that instant. Each kCases row names the reply, the expected text and icon,
 * the dialog it acts on, and whether the effect comes before or after the box. Texts that are not
 * account replies must return 0 and change nothing.
 */
#include "gui/accountreplies.h"
#include "gui/changepwd.h"
#include "gui/getbackpwd.h"
#include "gui/newaccount.h"
#include "net/gate/messagecoder.h"
#include "net/gate/netconstants.h"
#include "ui_changepwd.h"
#include "ui_getbackpwd.h"
#include "ui_newaccount.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantor;

namespace {

// Snapshot taken inside the message-box callback, so its fields show whether a dialog had already
// been closed or re-enabled when the box appeared.
struct Box {
    QWidget *parent;
    QMessageBox::Icon icon;
    QString title;
    QString text;
    bool newAccountVisible, changePwdVisible, getBackVisible; // at the moment the box shows
    bool newAccountSubmit, changePwdSubmit, getBackSubmit;
};

enum class Target { NewAccount, ChangePwd, GetBackPwd };
enum class Effect { Close, Enable };

struct ReplyCase {
    int ident;
    int recog;
    Target target;
    Effect effect;
    // True when the dialog must be closed or re-enabled before the box shows. False when that
    // happens only after the box.
    bool effectBeforeBox;
    QMessageBox::Icon icon;
    const char16_t *text;
};

// Idents 504, 506 and 508 are successes that close their dialog. 505, 507 and 509 are failures
// that re-enable the submit button, with the text chosen by Recog. Only the 504 reply acts after
// its box, and only 509 uses the Critical icon. The empty quotes in the 505/0 text are where the
// account name goes, which is left unset here.
const ReplyCase kCases[] = {
    {504, 7, Target::NewAccount, Effect::Close, false, QMessageBox::NoIcon,
     u"您的帐号创建成功。\r请妥善保管您的帐号和密码，\r并且不要因任何原因把帐号和密码告诉任何其他人。"},
    {505, -2, Target::NewAccount, Effect::Enable, false, QMessageBox::NoIcon, u"此帐号名被禁止使用！"},
    {505, 0, Target::NewAccount, Effect::Enable, false, QMessageBox::NoIcon,
     u"帐号 \"\" 已被其他的玩家使用了。\r请选择其它帐号名注册。"},
    {505, 1, Target::NewAccount, Effect::Enable, false, QMessageBox::NoIcon, u"验证码输入错误，请重新输入！！！"},
    {505, -7, Target::NewAccount, Effect::Enable, false, QMessageBox::NoIcon,
     u"帐号创建失败，请确认帐号是否包括空格、及非法字符！Code: -7"},
    {506, 3, Target::ChangePwd, Effect::Close, true, QMessageBox::NoIcon, u"密码修改成功。"},
    {507, -2, Target::ChangePwd, Effect::Enable, true, QMessageBox::NoIcon, u"此帐号被锁定！"},
    {507, -1, Target::ChangePwd, Effect::Enable, true, QMessageBox::NoIcon, u"输入的原始密码不正确！"},
    {507, 0, Target::ChangePwd, Effect::Enable, true, QMessageBox::NoIcon, u"输入的帐号不存在！！！"},
    {507, 5, Target::ChangePwd, Effect::Enable, true, QMessageBox::NoIcon, u"输入的新密码长度小于四位！"},
    {508, 0, Target::GetBackPwd, Effect::Close, true, QMessageBox::NoIcon, u"密码找回成功。"},
    {509, -3, Target::GetBackPwd, Effect::Enable, true, QMessageBox::Critical, u"答案输入不正确！！！"},
    {509, -2, Target::GetBackPwd, Effect::Enable, true, QMessageBox::Critical,
     u"此帐号被锁定！！！\r请稍候三分钟再重新执行此操作。"},
    {509, -1, Target::GetBackPwd, Effect::Enable, true, QMessageBox::Critical, u"问题答案不正确！！！"},
    {509, 0, Target::GetBackPwd, Effect::Enable, true, QMessageBox::Critical, u"输入的帐号不存在！！！"},
    {509, 2, Target::GetBackPwd, Effect::Enable, true, QMessageBox::Critical, u"未知错误！"},
};

// The three dialogs open, filled in and with their submit buttons disabled, as while a request
// is under way; every message box is recorded instead of shown.
class AccountReplyTest : public ::testing::Test {
protected:
    void SetUp() override { Prepare(); }

    // Called from SetUp and again at the start of every table case. Each case then starts with all
    // three dialogs shown, filled in and disabled, the coder on the default key, and no recorded
    // box.
    void Prepare()
    {
        boxes.clear();
        coder.SetPassWord(net::kCoderDefaultPassword);
        for (TAccountDialog *d : std::initializer_list<TAccountDialog *>{&newAccount, &changePwd, &getBack}) {
            d->show();
            for (QLineEdit *e : d->findChildren<QLineEdit *>())
                e->setText(QStringLiteral("typed"));
        }
        newAccount.Form().sbOK->setEnabled(false);
        changePwd.Form().btnOK->setEnabled(false);
        getBack.Form().btnOK->setEnabled(false);

        targets.NewAccount = &newAccount;
        targets.ChangePwd = &changePwd;
        targets.GetBackPwd = &getBack;
        // Captures this so it can read the dialogs at the moment HandleAccountReply asks for a
        // box. Nothing is actually shown.
        targets.MessageBox = [this](QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                    const QString &text) {
            boxes.push_back({parent, icon, title, text, newAccount.isVisible(), changePwd.isVisible(),
                             getBack.isVisible(), newAccount.Form().sbOK->isEnabled(),
                             changePwd.Form().btnOK->isEnabled(), getBack.Form().btnOK->isEnabled()});
        };
    }

    // Encodes a header with the fixture's coder, so it decodes under the same key, then appends
    // rest without encoding it.
    QString Reply(int ident, int recog, const QString &rest = QString()) const
    {
        net::TDefaultMessage m;
        // Ident is 16-bit in the header, and the table's values fit.
        m.Ident = quint16(ident);
        m.Recog = recog;
        return QString::fromLatin1(coder.EncodeMessage(m)) + rest;
    }

    TAccountDialog &Dialog(Target t)
    {
        switch (t) {
        case Target::NewAccount:
            return newAccount;
        case Target::ChangePwd:
            return changePwd;
        // GetBackPwd falls through to the default.
        default:
            return getBack;
        }
    }
    QPushButton *Submit(Target t)
    {
        switch (t) {
        case Target::NewAccount:
            return newAccount.Form().sbOK;
        case Target::ChangePwd:
            return changePwd.Form().btnOK;
        default:
            return getBack.Form().btnOK;
        }
    }
    static bool VisibleAtBox(const Box &b, Target t)
    {
        return t == Target::NewAccount ? b.newAccountVisible
                                       : (t == Target::ChangePwd ? b.changePwdVisible : b.getBackVisible);
    }
    static bool SubmitAtBox(const Box &b, Target t)
    {
        return t == Target::NewAccount ? b.newAccountSubmit
                                       : (t == Target::ChangePwd ? b.changePwdSubmit : b.getBackSubmit);
    }
    // This and NoInputEmpty both return true for a dialog with no line edits, since the loop then
    // never runs.
    bool AllInputsEmpty(TAccountDialog &d)
    {
        for (QLineEdit *e : d.findChildren<QLineEdit *>()) {
            if (!e->text().isEmpty())
                return false;
        }
        return true;
    }
    bool NoInputEmpty(TAccountDialog &d)
    {
        for (QLineEdit *e : d.findChildren<QLineEdit *>()) {
            if (e->text().isEmpty())
                return false;
        }
        return true;
    }

    TFrmNewAccount newAccount;
    TFRMChangePWD changePwd;
    TfrmGetBackPwd getBack;
    TAccountReplyTargets targets;
    std::vector<Box> boxes;
    net::TMessageCoder coder; // the gate's key as the link would hold it
};

TEST_F(AccountReplyTest, EveryReplyOfTheTable)
{
    for (const ReplyCase &c : kCases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.ident).arg(c.recog).toStdString());
        Prepare();

        // A handled reply returns its ident. The text after the header does not keep it from being
        // handled.
        EXPECT_EQ(HandleAccountReply(Reply(c.ident, c.recog, QStringLiteral("tail")), coder, targets), c.ident);
        ASSERT_EQ(boxes.size(), 1u);
        const Box &b = boxes[0];
        EXPECT_EQ(b.title, QStringLiteral("提示信息"));
        EXPECT_EQ(b.text, QString::fromUtf16(c.text));
        EXPECT_EQ(b.icon, c.icon);

        TAccountDialog &d = Dialog(c.target);
        // Close means the dialog is hidden, its inputs cleared and submit enabled again. For 504
        // the box comes first, so the dialog is still visible in the snapshot. For 506 and 508 it
        // is already hidden.
        if (c.effect == Effect::Close) {
            EXPECT_FALSE(d.isVisible());
            EXPECT_TRUE(AllInputsEmpty(d));
            EXPECT_TRUE(Submit(c.target)->isEnabled());
            EXPECT_EQ(VisibleAtBox(b, c.target), !c.effectBeforeBox);
        } else {
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(NoInputEmpty(d));
            EXPECT_TRUE(Submit(c.target)->isEnabled());
            // Enable means the submit button is on in the snapshot exactly when the table says the
            // effect comes first.
            EXPECT_EQ(SubmitAtBox(b, c.target), c.effectBeforeBox);
        }
        // The other dialogs are left alone.
        for (Target other : {Target::NewAccount, Target::ChangePwd, Target::GetBackPwd}) {
            if (other == c.target)
                continue;
            EXPECT_TRUE(Dialog(other).isVisible());
            EXPECT_FALSE(Submit(other)->isEnabled());
        }
    }
}

TEST_F(AccountReplyTest, NewAccountNameGoesBetweenTheQuotes)
{
    targets.NewAccountName = QStringLiteral("hero01");
    HandleAccountReply(Reply(505, 0), coder, targets);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("帐号 \"hero01\" 已被其他的玩家使用了。\r请选择其它帐号名注册。"));
}

TEST_F(AccountReplyTest, IgnoredMessages)
{
    const QString header = Reply(506, 0);
    net::TMessageCoder other;
    other.SetPassWord("another server key");
    net::TDefaultMessage m;
    m.Ident = 506;
    // Every text here must return 0 and leave the dialogs as Prepare set them. 0x4E2D lies outside
    // Latin-1, so that string cannot be an encoded header.
    const QString ignored[] = {
        QStringLiteral("+") + header,          // starts with "+"
        header.left(net::kHeaderTextSize - 1), // too short
        Reply(503, 0),
        Reply(510, 0),
        Reply(0, 0),                                  // idents outside the table
        QString::fromLatin1(other.EncodeMessage(m)),  // header under another key
        QString(net::kHeaderTextSize, QChar(0x4E2D)), // not a header at all
        QString(),
    };
    for (const QString &text : ignored) {
        // A return of 0 marks the text as not an account reply.
        EXPECT_EQ(HandleAccountReply(text, coder, targets), 0) << text.toStdString();
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(changePwd.isVisible());
    EXPECT_FALSE(changePwd.Form().btnOK->isEnabled());
    EXPECT_TRUE(NoInputEmpty(changePwd));
}

TEST_F(AccountReplyTest, HiddenDialogIsResetWhenClosedByAReply)
{
    // The dialog is hidden before the reply, yet it is still cleared and re-enabled. The edit
    // filled while hidden is emptied as well.
    getBack.hide();
    getBack.Form().edtID->setText(QStringLiteral("kept while hidden"));
    HandleAccountReply(Reply(508, 0), coder, targets);
    EXPECT_TRUE(AllInputsEmpty(getBack));
    EXPECT_TRUE(getBack.Form().btnOK->isEnabled());
}

TEST_F(AccountReplyTest, MissingDialogsOnlyShowTheText)
{
    // No dialog pointers are set. Each reply still returns its ident and shows its box, one for
    // each of the six idents.
    TAccountReplyTargets onlyBox;
    onlyBox.MessageBox = targets.MessageBox;
    for (int ident = 504; ident <= 509; ++ident)
        EXPECT_EQ(HandleAccountReply(Reply(ident, 0), coder, onlyBox), ident);
    EXPECT_EQ(boxes.size(), 6u);
}

} // namespace
