#pragma once
// The password-change dialog (modal). The change request itself is run by the receiver of btnOKClick.
#include "gui/accountdialog.h"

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

    Ui::TFRMChangePWD &Form() { return *ui; }

signals:
    void btnOKClick();

protected:
    void FormClose() override;

private:
    std::unique_ptr<Ui::TFRMChangePWD> ui;
};

} // namespace vantor
