/*
 * Password-change dialog: the submit button first emits btnOKClick, then runs ChangePassword,
 * which checks the inputs in order (account, old password, both new entries given and equal, new
 * differing from old) and stops at the first failure with an icon-less box. Passing checks disable
 * the button and hand the request to the account client with a callback.
 */
#include "gui/changepwd.h"

#include "account/accountclient.h"
#include "ui_changepwd.h"

namespace vantor {

TFRMChangePWD::TFRMChangePWD(QWidget *parent)
    : TAccountDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(std::make_unique<Ui::TFRMChangePWD>())
{
    ui->setupUi(this);
    ui->PhoneCodeBtn->setVisible(false);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFRMChangePWD::CloseForm);
    connect(ui->btnOK, &QPushButton::clicked, this, &TFRMChangePWD::btnOKClick);
    // Connected after btnOKClick, so listeners of that signal run before the checks.
    connect(ui->btnOK, &QPushButton::clicked, this, &TFRMChangePWD::ChangePassword);
}

TFRMChangePWD::~TFRMChangePWD() = default;

void TFRMChangePWD::EnableSubmit()
{
    ui->btnOK->setEnabled(true);
}

void TFRMChangePWD::ChangePassword()
{
    // The focus stays where it is; the boxes carry no icon.
    const QString title = QStringLiteral("提示");
    const QString id = ui->edtID->text(), old = ui->edtOld->text();
    const QString pwd = ui->edtNew->text(), pwd1 = ui->edtNew1->text();
    if (id.trimmed().isEmpty())
        return Tell(QMessageBox::NoIcon, title, QStringLiteral("帐号必须输入"));
    if (old.trimmed().isEmpty())
        return Tell(QMessageBox::NoIcon, title, QStringLiteral("旧密码必须输入"));
    if (pwd.trimmed().isEmpty() || pwd != pwd1)
        return Tell(QMessageBox::NoIcon, title, QStringLiteral("两次新密码必须输入且必须保持一致"));
    // Both sides are trimmed, so "abc " as new and "abc" as old count as the same password.
    if (old.trimmed() == pwd.trimmed())
        return Tell(QMessageBox::NoIcon, title, QStringLiteral("密码修改时新旧密码不能完全一致"));
    ui->btnOK->setEnabled(false);
    if (!FClient)
        return;
    QPointer<TFRMChangePWD> self(this);
    // A failed change leaves the button disabled until a gate reply or a close enables it; the
    // QPointer drops the callback if the dialog is already gone.
    FClient->ChangePasswdParam(id, pwd, pwd1, old, [self](bool ok) {
        if (!ok || !self)
            return;
        self->ui->btnOK->setEnabled(true);
        self->Tell(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("密码修改成功"));
        // Checked again because the modal box runs its own event loop, during which the dialog may
        // be destroyed.
        if (self)
            self->CloseForm();
    });
}

void TFRMChangePWD::FormClose()
{
    for (QLineEdit *e : {ui->edtID, ui->edtOld, ui->edtNew, ui->edtNew1})
        e->clear();
    ui->btnOK->setEnabled(true);
    ui->BitBtn2->setEnabled(true);
}

} // namespace vantor
