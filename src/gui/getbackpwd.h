#pragma once
// The password-recovery dialog (modal, sizeable). The request goes to the login gate; its outcome
// arrives later as a gate reply (account/recovery.h).
#include "account/recovery.h"
#include "gui/accountdialog.h"

#include <functional>
#include <memory>

namespace Ui {
class TfrmGetBackPwd;
}

namespace vantor {

class TfrmGetBackPwd : public TAccountDialog {
    Q_OBJECT
public:
    explicit TfrmGetBackPwd(QWidget *parent = nullptr);
    ~TfrmGetBackPwd() override;

    // Enables the submit button again (after a refusal from the gate).
    void EnableSubmit();
    // Hands a complete request over (to the login gate); without one the button only checks.
    using TSendFn = std::function<TRecoverySend(const TRecoveryRequest &request)>;
    void SetSender(TSendFn send) { FSend = std::move(send); }

    // The submit button: the checks in their order, then the request. The button stays disabled
    // until a gate reply arrives or the dialog closes; a request that could not be handed over is
    // told and the button enabled again.
    void GetBackPassword();

    Ui::TfrmGetBackPwd &Form() { return *ui; }

signals:
    // The submit button was pressed (before the checks run).
    void btnOKClick();

protected:
    void FormClose() override;

private:
    std::unique_ptr<Ui::TfrmGetBackPwd> ui;
    TSendFn FSend;
};

} // namespace vantor
