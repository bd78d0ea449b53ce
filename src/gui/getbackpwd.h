#pragma once
// The password-recovery dialog (modal, sizeable). The recovery request is run by the receiver of
// btnOKClick; its outcome arrives later as a gate reply.
#include "gui/accountdialog.h"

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

    Ui::TfrmGetBackPwd &Form() { return *ui; }

signals:
    void btnOKClick();

protected:
    void FormClose() override;

private:
    std::unique_ptr<Ui::TfrmGetBackPwd> ui;
};

} // namespace vantor
