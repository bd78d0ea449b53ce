#pragma once
// Common behaviour of the account dialogs: closing always runs the dialog's FormClose (inputs
// emptied, buttons enabled), also when the dialog is closed while hidden.
#include <QDialog>

namespace vantor {

class TAccountDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // Closes the dialog as its cancel button or close box would. A hidden dialog is reset all the same.
    void CloseForm();
    void done(int result) override;

protected:
    // Empties the inputs and enables the buttons.
    virtual void FormClose() = 0;
};

} // namespace vantor
