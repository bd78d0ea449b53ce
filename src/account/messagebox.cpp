/*
 * Shows a modal box with one OK button and returns when it closes.
 */
#include "account/messagebox.h"

namespace vantor {

void ShowMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace vantor
