#include "gui/changepwd.h"

#include "ui_changepwd.h"

namespace vantor {

TFRMChangePWD::TFRMChangePWD(QWidget *parent)
    : TAccountDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(std::make_unique<Ui::TFRMChangePWD>())
{
    ui->setupUi(this);
    ui->PhoneCodeBtn->setVisible(false);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFRMChangePWD::CloseForm);
    connect(ui->btnOK, &QPushButton::clicked, this, &TFRMChangePWD::btnOKClick);
}

TFRMChangePWD::~TFRMChangePWD() = default;

void TFRMChangePWD::EnableSubmit()
{
    ui->btnOK->setEnabled(true);
}

void TFRMChangePWD::FormClose()
{
    for (QLineEdit *e : {ui->edtID, ui->edtOld, ui->edtNew, ui->edtNew1})
        e->clear();
    ui->btnOK->setEnabled(true);
    ui->BitBtn2->setEnabled(true);
}

} // namespace vantor
