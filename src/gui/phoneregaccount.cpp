/*
 * Runs the phone-registration dialog. The send button asks the account client to send a
 * registration code, and only on success starts the button's countdown from FPhoneRegTickCount and
 * the tick clock; Timer1Timer moves it on every second. The OK button checks the phone number and
 * password in order and reports the first failure through Tell, which uses the injected box
 * function or else the real box. It then sends the registration and closes the dialog when the
 * service reports success.
 */
#include "gui/phoneregaccount.h"

#include "account/accountclient.h"
#include "gui/controls.h"
#include "platform/machine.h"
#include "ui_phoneregaccount.h"

#include <QTimer>

namespace vantor {
namespace {
// Only ASCII '0' to '9' pass, so full-width digits fail; an empty string gives true, but sbOKClick
// refuses empty input before asking.
bool AllDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

TFrmPhoneRegAccount::TFrmPhoneRegAccount(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(std::make_unique<Ui::TFrmPhoneRegAccount>()),
      FClock(platform::TickCount)
{
    ui->setupUi(this);
    // FormCreate: the timer waits, the send button's caption is kept for after the countdown.
    FTimer1 = new QTimer(this);
    FTimer1->setInterval(1000);
    connect(FTimer1, &QTimer::timeout, this, &TFrmPhoneRegAccount::Timer1Timer);
    SetSkinHint(ui->SendRegPhoneBtn, ui->SendRegPhoneBtn->text());
    setWindowTitle(QStringLiteral("手机账号注册"));
    // FPhoneRegTickCount starts at the clock's reading taken when the dialog is made, before any
    // code has been sent.
    FPhoneRegTickCount = FClock();

    connect(ui->SendRegPhoneBtn, &QPushButton::clicked, this, &TFrmPhoneRegAccount::SendRegPhoneBtnClick);
    connect(ui->sbOK, &QPushButton::clicked, this, &TFrmPhoneRegAccount::sbOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::close);
}

TFrmPhoneRegAccount::~TFrmPhoneRegAccount() = default;

void TFrmPhoneRegAccount::Tell(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (FMessageBox)
        FMessageBox(this, icon, title, text);
    else
        ShowMessageBox(this, icon, title, text);
}

void TFrmPhoneRegAccount::SendRegPhoneBtnClick()
{
    if (!FClient)
        return;
    QPointer<TFrmPhoneRegAccount> self(this);
    // The number is sent as typed, without the checks sbOKClick applies; the countdown starts only
    // after a reported success, and the QPointer makes a late callback do nothing.
    FClient->PhoneCodeParam(kCodeTypeRegistration, ui->edID->text(), [self](bool ok) {
        if (ok && self)
            StartCodeCountdown(self->ui->SendRegPhoneBtn, self->FPhoneRegTickCount, self->FClock(), self->FTimer1);
    });
}

void TFrmPhoneRegAccount::Timer1Timer()
{
    CodeCountdownTick(ui->SendRegPhoneBtn, FPhoneRegTickCount, FClock(), FTimer1);
}

void TFrmPhoneRegAccount::sbOKClick()
{
    const QString info = QStringLiteral("提示信息");
    // Each refusal focuses the offending field before the box, so the user is back there once it
    // is dismissed.
    auto refuse = [&](QLineEdit *focus, QMessageBox::Icon icon, const QString &title, const QString &text) {
        focus->setFocus();
        Tell(icon, title, text);
    };
    const QString id = ui->edID->text();
    if (id.trimmed().isEmpty())
        return refuse(ui->edID, QMessageBox::NoIcon, info, QStringLiteral("手机号必须输入！"));
    // Length is counted after trimming: with kMinPhoneLength 11, an 11-digit number passes and 10
    // digits are refused.
    if (id.trimmed().size() < kMinPhoneLength)
        return refuse(ui->edID, QMessageBox::NoIcon, info, QStringLiteral("手机号长度必须大于11位！"));
    if (ui->edPwd->text().trimmed().isEmpty())
        return refuse(ui->edPwd, QMessageBox::NoIcon, info, QStringLiteral("密码不可为空！"));
    // Untrimmed: a leading or trailing space fails here.
    if (!AllDigits(id))
        return refuse(ui->edID, QMessageBox::Critical, QStringLiteral("提示"), QStringLiteral("手机号必须是数字."));
    if (!FClient)
        return;
    QPointer<TFrmPhoneRegAccount> self(this);
    // The id and password go untrimmed along with EditPasswd's text; only a reported success
    // closes the dialog.
    FClient->PhoneRegAccountParam(id, ui->edPwd->text(), ui->EditPasswd->text(), [self](bool ok) {
        if (ok && self)
            self->close();
    });
}

} // namespace vantor
