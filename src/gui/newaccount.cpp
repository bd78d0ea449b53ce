#include "gui/newaccount.h"

#include "ui_newaccount.h"

namespace vantor {

TFrmNewAccount::TFrmNewAccount(QWidget *parent)
    : TAccountDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TFrmNewAccount>())
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFrmNewAccount::CloseForm);
    connect(ui->sbOK, &QPushButton::clicked, this, &TFrmNewAccount::sbOKClick);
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

void TFrmNewAccount::showEvent(QShowEvent *event)
{
    ui->RegPage->setTabVisible(ui->RegPage->indexOf(ui->TabSheet2), false);
    ui->RegPage->setCurrentWidget(ui->TabSheet1);
    TAccountDialog::showEvent(event);
}

void TFrmNewAccount::FormClose()
{
    for (QLineEdit *e : {ui->edID, ui->edPwd, ui->edPwd1, ui->edName, ui->EditNo, ui->edQ1, ui->edA1})
        e->clear();
    ui->sbOK->setEnabled(true);
    ui->BtnCancel->setEnabled(true);
}

} // namespace vantor
