/*
 * Every way of closing ends in FormClose: a visible dialog is rejected, and done() resets the form
 * before QDialog closes it, while a hidden dialog is reset directly. Tell uses the set box
 * function, else ShowMessageBox.
 */
#include "gui/accountdialog.h"

namespace vantor {

void TAccountDialog::CloseForm()
{
    if (isVisible())
        reject(); // reaches done(), which resets the form
    else
        FormClose();
}

void TAccountDialog::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TAccountDialog::Tell(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (FMessageBox)
        FMessageBox(this, icon, title, text);
    else
        ShowMessageBox(this, icon, title, text);
}

void TAccountDialog::Refuse(QWidget *focus, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (focus)
        focus->setFocus();
    Tell(icon, title, text);
}

} // namespace vantor
