#pragma once
// The password-change dialog (modal): account, old password and the new one twice, posted to the
// account service.
#include "account/accountclient.h"
#include "gui/accountdialog.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TFRMChangePWD;
}

namespace vantor {

class TFRMChangePWD : public TAccountDialog {
    Q_OBJECT
public:
    explicit TFRMChangePWD(QWidget *parent = nullptr);
    ~TFRMChangePWD() override;

    // Enables the submit button again (after a refusal from the gate).
    void EnableSubmit();
    // The change's operation; without a client the submit button only checks the inputs.
    void SetAccountClient(TAccountClient *client) { FClient = client; }

    // The submit button: the checks in their order, then the change. The button stays disabled
    // from the request on until the change succeeds, a gate reply enables it, or the dialog closes.
    void ChangePassword();

    Ui::TFRMChangePWD &Form() { return *ui; }

signals:
    // The submit button was pressed (before the checks run).
    void btnOKClick();

protected:
    void FormClose() override;

private:
    std::unique_ptr<Ui::TFRMChangePWD> ui;
    QPointer<TAccountClient> FClient;
};

} // namespace vantor
