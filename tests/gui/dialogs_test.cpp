#include "gui/changepwd.h"
#include "gui/getbackpwd.h"
#include "gui/messagebox.h"
#include "gui/newaccount.h"
#include "ui_changepwd.h"
#include "ui_getbackpwd.h"
#include "ui_newaccount.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantor;

TEST(AccountDialogs, NewAccountForm)
{
    TFrmNewAccount d;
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
    EXPECT_FALSE(f.RegPage->isTabVisible(f.RegPage->indexOf(f.TabSheet2)));
    EXPECT_EQ(f.RegPage->currentWidget(), f.TabSheet1);

    QSignalSpy submit(&d, &TFrmNewAccount::sbOKClick);
    f.sbOK->click();
    EXPECT_EQ(submit.count(), 1);

    f.edID->setText(QStringLiteral("hero01"));
    f.edQ1->setText(QStringLiteral("q"));
    f.sbOK->setEnabled(false);
    f.BtnCancel->setEnabled(false);
    d.Initialize(nullptr);
    EXPECT_TRUE(f.sbOK->isEnabled() && f.BtnCancel->isEnabled());
    EXPECT_EQ(f.edID->text(), QStringLiteral("hero01")); // inputs stay while open

    f.sbOK->setEnabled(false);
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
    EXPECT_EQ(f.edtID->maxLength(), 32767);
    for (QLineEdit *e : {f.edtOld, f.edtNew, f.edtNew1}) {
        EXPECT_EQ(e->maxLength(), 10);
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    }
    d.show();
    EXPECT_FALSE(f.PhoneCodeBtn->isVisible());
    EXPECT_EQ(f.btnOK->text(), QStringLiteral("提交"));

    for (QLineEdit *e : {f.edtID, f.edtOld, f.edtNew, f.edtNew1})
        e->setText(QStringLiteral("x"));
    f.btnOK->setEnabled(false);
    f.BitBtn2->click(); // cancel
    EXPECT_FALSE(d.isVisible());
    for (QLineEdit *e : {f.edtID, f.edtOld, f.edtNew, f.edtNew1})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(f.btnOK->isEnabled());
}

TEST(AccountDialogs, RecoveryForm)
{
    TfrmGetBackPwd d;
    auto &f = d.Form();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("找回密码"));
    EXPECT_EQ(f.edPwd->echoMode(), QLineEdit::Normal); // typed in clear
    QSignalSpy submit(&d, &TfrmGetBackPwd::btnOKClick);
    d.show();
    f.btnOK->click();
    EXPECT_EQ(submit.count(), 1);
    f.edA2->setText(QStringLiteral("x"));
    f.btnOK->setEnabled(false);
    d.CloseForm();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(f.edA2->text().isEmpty());
    EXPECT_TRUE(f.btnOK->isEnabled());
}

// The colour-depth notice is the toolkit's plain "show message" box: no icon, captioned with the
// launcher title. The box is found and answered from the event loop its exec() runs.
TEST(ColorDepthNotice, PlainBoxWithTheApplicationTitle)
{
    const QString oldTitle = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QStringLiteral("凡陀登录器"));
    struct Seen {
        bool shown = false;
        QMessageBox::Icon icon = QMessageBox::Critical;
        QString title, text;
    } seen;
    int ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            seen = {true, box->icon(), box->windowTitle(), box->text()};
            box->done(QMessageBox::Ok);
            return;
        }
        if (++ticks > 500) // 5 s without a box: end every modal loop rather than hang
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
    });
    poll.start(10);
    ShowColorDepthNotice(QStringLiteral("请您手动修改颜色位数为32位真彩色!"));
    poll.stop();
    QApplication::setApplicationDisplayName(oldTitle);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.title, QStringLiteral("凡陀登录器"));
    EXPECT_EQ(seen.text, QStringLiteral("请您手动修改颜色位数为32位真彩色!"));
}
