#pragma once
// The new-account dialog: ordinary registration (the phone page stays hidden; phone registration
// has its own dialog). Non-modal and always on top of the launcher's windows.
#include "account/accountclient.h"
#include "gui/accountdialog.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TFrmNewAccount;
}

namespace vantor {

class TServerInfo;

class TFrmNewAccount : public TAccountDialog {
    Q_OBJECT
public:
    explicit TFrmNewAccount(QWidget *parent = nullptr);
    ~TFrmNewAccount() override;

    // Prepares the dialog before it is shown: both buttons enabled.
    void Initialize(const TServerInfo *catalogue);
    // Enables the submit button again (after a refusal from the gate).
    void EnableSubmit();
    // The registration's operation; without a client the submit button only checks the inputs.
    void SetAccountClient(TAccountClient *client) { FClient = client; }

    Ui::TFrmNewAccount &Form() { return *ui; }

    // The submit button: the checks in their order, then the ordinary registration. The buttons stay
    // enabled meanwhile; a success closes the dialog.
    void OrdinaryRegistration();

signals:
    // The submit button was pressed (before the checks run).
    void sbOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    void FormClose() override;

private:
    std::unique_ptr<Ui::TFrmNewAccount> ui;
    QPointer<TAccountClient> FClient;
};

} // namespace vantor
