/*
 * Builds the password-recovery form, checks that each of its seven fields holds more than
 * whitespace, and hands a TRecoveryRequest to the sender given through SetSender. OK is connected
 * twice: btnOKClick is emitted first, then GetBackPassword runs, in connection order. FormClose
 * clears every field and enables both buttons again.
 */
#include "gui/getbackpwd.h"

#include "ui_getbackpwd.h"

namespace vantor {

TfrmGetBackPwd::TfrmGetBackPwd(QWidget *parent) : TAccountDialog(parent), ui(std::make_unique<Ui::TfrmGetBackPwd>())
{
    ui->setupUi(this);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TfrmGetBackPwd::CloseForm);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmGetBackPwd::btnOKClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmGetBackPwd::GetBackPassword);
}

TfrmGetBackPwd::~TfrmGetBackPwd() = default;

void TfrmGetBackPwd::EnableSubmit()
{
    ui->btnOK->setEnabled(true);
}

void TfrmGetBackPwd::GetBackPassword()
{
    const QString title = QStringLiteral("提示");
    // The second question comes before the first answer.
    const std::pair<QLineEdit *, const char16_t *> checks[] = {
        {ui->edtID, u"帐号不能为空"},   {ui->edBtd, u"生日不能为空"}, {ui->edQ1, u"问题1不能为空"},
        {ui->edQ2, u"问题2不能为空"},   {ui->edA1, u"答案1不能为空"}, {ui->edA2, u"答案2不能为空"},
        {ui->edPwd, u"新密码不能为空"},
    };
    // The checks run in the table's order and stop at the first empty field, so one press shows at
    // most one message; a field of only spaces counts as empty.
    for (const auto &[edit, message] : checks) {
        if (edit->text().trimmed().isEmpty())
            return Tell(QMessageBox::NoIcon, title, QString::fromUtf16(message));
    }
    // The button is disabled before sending and stays disabled on Sent, so another press cannot
    // send the request twice; EnableSubmit or FormClose enables it again.
    ui->btnOK->setEnabled(false);
    if (!FSend)
        return;
    const TRecoveryRequest request{ui->edtID->text(), ui->edPwd->text(), ui->edQ1->text(), ui->edA1->text(),
                                   ui->edQ2->text(),  ui->edA2->text(),  ui->edBtd->text()};
    switch (FSend(request)) {
    case TRecoverySend::Sent:
        return; // the gate answers with 508 or 509
    case TRecoverySend::NotConnected:
        ui->btnOK->setEnabled(true);
        return Tell(QMessageBox::Critical, title,
                    QStringLiteral("未连接到游戏服务器，无法找回密码，请连接服务器后重试。"));
    case TRecoverySend::TooLong:
        ui->btnOK->setEnabled(true);
        return Tell(QMessageBox::Critical, title, QStringLiteral("找回密码的信息过长，请缩短后重试。"));
    }
}

void TfrmGetBackPwd::FormClose()
{
    for (QLineEdit *e : {ui->edtID, ui->edBtd, ui->edQ1, ui->edA1, ui->edQ2, ui->edA2, ui->edPwd})
        e->clear();
    ui->btnOK->setEnabled(true);
    ui->BitBtn2->setEnabled(true);
}

} // namespace vantor
