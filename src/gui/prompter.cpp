/*
 * Adapts the prompter interface to the box function the dialogs take, and implements that
 * interface with the real modal boxes.
 */
#include "gui/prompter.h"

namespace vantor {

TMessageBoxFn IuPrompter::MessageBox()
{
    // Only this is captured, so each call goes through the virtual Tell of the prompter that built
    // it, a test prompter included.
    return [this](QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text) {
        Tell(parent, icon, caption, text);
    };
}

bool TBoxPrompter::Ask(QWidget *parent, const QString &caption, const QString &text)
{
    // No is the default button, so pressing Enter without a choice answers false.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TBoxPrompter::Confirm(QWidget *parent, const QString &caption, const QString &text)
{
    return ConfirmOkCancel(parent, caption, text);
}

void TBoxPrompter::Tell(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    ShowMessageBox(parent, icon, caption, text);
}

} // namespace vantor
