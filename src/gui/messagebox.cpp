#include "gui/messagebox.h"

#include <QApplication>

namespace vantor {

void ShowMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowColorDepthNotice(const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The plain box of the toolkit's "show message": no icon, the application's title as caption.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.exec();
}

} // namespace vantor
