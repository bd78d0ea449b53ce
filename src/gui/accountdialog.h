#pragma once
// Common behaviour of the account dialogs: closing always runs the dialog's FormClose (inputs
// emptied, buttons enabled), also when the dialog is closed while hidden; their message boxes go
// through one replaceable function.
#include "gui/messagebox.h"

#include <QDialog>

namespace vantor {

class TAccountDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // Closes the dialog as its cancel button or close box would. A hidden dialog is reset all the same.
    void CloseForm();
    void done(int result) override;

    // Replaces the real modal box (tests).
    void SetMessageBox(TMessageBoxFn box) { FMessageBox = std::move(box); }
    const TMessageBoxFn &MessageBox() const { return FMessageBox; }

protected:
    // Empties the inputs and enables the buttons.
    virtual void FormClose() = 0;
    // A modal box owned by the dialog.
    void Tell(QMessageBox::Icon icon, const QString &title, const QString &text);
    // An input check failed: the focus moves to `focus` (when given), then the box shows.
    void Refuse(QWidget *focus, QMessageBox::Icon icon, const QString &title, const QString &text);

private:
    TMessageBoxFn FMessageBox;
};

} // namespace vantor
