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

} // namespace vantor
