#pragma once
// The new-account dialog: ordinary registration (the phone page stays hidden; phone registration
// has its own dialog). Non-modal and always on top of the launcher's windows.
#include "gui/accountdialog.h"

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

    Ui::TFrmNewAccount &Form() { return *ui; }

signals:
    // The submit button was pressed; the registration itself is run by the receiver.
    void sbOKClick();

protected:
    void showEvent(QShowEvent *event) override;
    void FormClose() override;

private:
    std::unique_ptr<Ui::TFrmNewAccount> ui;
};

} // namespace vantor
