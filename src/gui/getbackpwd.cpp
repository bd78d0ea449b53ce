#include "gui/getbackpwd.h"

#include "ui_getbackpwd.h"

namespace vantor {

TfrmGetBackPwd::TfrmGetBackPwd(QWidget *parent) : TAccountDialog(parent), ui(std::make_unique<Ui::TfrmGetBackPwd>())
{
    ui->setupUi(this);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TfrmGetBackPwd::CloseForm);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmGetBackPwd::btnOKClick);
}

TfrmGetBackPwd::~TfrmGetBackPwd() = default;

void TfrmGetBackPwd::EnableSubmit()
{
    ui->btnOK->setEnabled(true);
}

void TfrmGetBackPwd::FormClose()
{
    for (QLineEdit *e : {ui->edtID, ui->edBtd, ui->edQ1, ui->edA1, ui->edQ2, ui->edA2, ui->edPwd})
        e->clear();
    ui->btnOK->setEnabled(true);
    ui->BitBtn2->setEnabled(true);
}

} // namespace vantor
