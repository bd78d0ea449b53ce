/*
 * Runs the ordinary new-account dialog. The constructor wires cancel to CloseForm, and wires
 * submit to two slots in a fixed order: first the sbOKClick signal, then OrdinaryRegistration.
 * OrdinaryRegistration checks the inputs in a fixed order and stops at the first failure through
 * Refuse. Valid input goes to the account client, whose success callback closes the dialog.
 * FormClose clears the fields and re-enables both buttons so the dialog can be shown again.
 */
#include "gui/newaccount.h"

#include "account/accountclient.h"
#include "account/registration.h"
#include "ui_newaccount.h"

namespace vantor {

TFrmNewAccount::TFrmNewAccount(QWidget *parent)
    : TAccountDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TFrmNewAccount>())
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFrmNewAccount::CloseForm);
    // Qt calls slots in connection order, so sbOKClick is emitted before the checks of
    // OrdinaryRegistration run.
    connect(ui->sbOK, &QPushButton::clicked, this, &TFrmNewAccount::sbOKClick);
    connect(ui->sbOK, &QPushButton::clicked, this, &TFrmNewAccount::OrdinaryRegistration);
}

TFrmNewAccount::~TFrmNewAccount() = default;

void TFrmNewAccount::Initialize(const TServerInfo *)
{
    ui->sbOK->setEnabled(true);
    ui->BtnCancel->setEnabled(true);
}

void TFrmNewAccount::EnableSubmit()
{
    ui->sbOK->setEnabled(true);
}

void TFrmNewAccount::OrdinaryRegistration()
{
    const QString info = QStringLiteral("提示信息");
    const QString id = ui->edID->text();
    const QString pwd = ui->edPwd->text();
    if (id.trimmed().isEmpty())
        return Refuse(ui->edID, QMessageBox::NoIcon, info, QStringLiteral("账号必须输入！"));
    if (id.trimmed().size() < 4) // four characters are accepted
        return Refuse(ui->edID, QMessageBox::NoIcon, info, QStringLiteral("账号长度必须大于4位！"));
    if (pwd.trimmed().isEmpty())
        return Refuse(ui->edPwd, QMessageBox::NoIcon, info, QStringLiteral("密码不可为空！"));
    if (pwd.trimmed().size() < 4)
        return Refuse(ui->edPwd, QMessageBox::NoIcon, info, QStringLiteral("密码长度必须大于4位！"));
    // Compared untrimmed, unlike the length checks: "abcd" and "abcd " differ here. The refusal
    // focuses the first password field, not the repeat.
    if (pwd != ui->edPwd1->text())
        return Refuse(ui->edPwd, QMessageBox::NoIcon, info, QStringLiteral("两次密码输入不一致！"));
    if (ContainsChineseCharacter(id))
        return Refuse(ui->edID, QMessageBox::Critical, QStringLiteral("提示"), QStringLiteral("账号不支持中文."));
    if (!FClient)
        return;
    // The request may finish after the dialog is destroyed; the QPointer is null then, and the
    // callback does nothing.
    QPointer<TFrmNewAccount> self(this);
    FClient->RegisterAccount(TNewAccountInput{id, pwd, ui->edName->text(), ui->EditNo->text()}, [self](bool ok) {
        if (ok && self)
            self->CloseForm();
    });
}

void TFrmNewAccount::showEvent(QShowEvent *event)
{
    // On every show the second tab is hidden and the first made current, so the dialog always
    // opens on the ordinary page.
    ui->RegPage->setTabVisible(ui->RegPage->indexOf(ui->TabSheet2), false);
    ui->RegPage->setCurrentWidget(ui->TabSheet1);
    TAccountDialog::showEvent(event);
}

void TFrmNewAccount::FormClose()
{
    // edQ1 and edA1 are cleared with the other fields although no check reads them.
    for (QLineEdit *e : {ui->edID, ui->edPwd, ui->edPwd1, ui->edName, ui->EditNo, ui->edQ1, ui->edA1})
        e->clear();
    ui->sbOK->setEnabled(true);
    ui->BtnCancel->setEnabled(true);
}

} // namespace vantor
