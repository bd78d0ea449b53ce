#pragma once
// The phone-registration dialog: a phone number, a code sent to it (with the send button's own
// countdown) and a password. Created at start-up, shown without being modal, and reused: closing
// keeps its inputs and a running countdown.
#include "account/accountclient.h"
#include "gui/countdown.h"
#include "gui/messagebox.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QTimer;

namespace Ui {
class TFrmPhoneRegAccount;
}

namespace vantor {

class TFrmPhoneRegAccount : public QDialog {
    Q_OBJECT
public:
    // Numbers shorter than this are refused; a mobile number has 11 digits.
    static constexpr int kMinPhoneLength = 11;

    explicit TFrmPhoneRegAccount(QWidget *parent = nullptr);
    ~TFrmPhoneRegAccount() override;

    // The operations the buttons run; without a client the buttons only check their inputs.
    void SetAccountClient(TAccountClient *client) { FClient = client; }
    // Replaces the modal boxes (tests).
    void SetMessageBox(TMessageBoxFn box) { FMessageBox = std::move(box); }
    void SetTickClock(TTickClock clock) { FClock = std::move(clock); }

    Ui::TFrmPhoneRegAccount &Form() { return *ui; }
    QTimer *Timer1() const { return FTimer1; }
    quint32 PhoneRegTickCount() const { return FPhoneRegTickCount; }

    void SendRegPhoneBtnClick();
    void sbOKClick();
    void Timer1Timer();

private:
    void Tell(QMessageBox::Icon icon, const QString &title, const QString &text);

    std::unique_ptr<Ui::TFrmPhoneRegAccount> ui;
    QPointer<TAccountClient> FClient;
    TMessageBoxFn FMessageBox;
    TTickClock FClock;
    QTimer *FTimer1 = nullptr;
    quint32 FPhoneRegTickCount = 0;
};

} // namespace vantor
