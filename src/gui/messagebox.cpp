/*
 * Wraps the toolkit's modal QMessageBox for the account dialogs; each helper builds a box on the
 * stack and blocks in exec() until the user dismisses it. ShowNotice maps an account-service
 * notice icon through NoticeIcon and hands it to a replaceable box function, or to the real box
 * when none is set.
 */
#include "gui/messagebox.h"

#include <QApplication>

namespace vantor {

void ShowMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool ConfirmOkCancel(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // Any answer other than OK, Cancel included, returns false.
    return box.exec() == QMessageBox::Ok;
}

QMessageBox::Icon NoticeIcon(TNoticeIcon icon)
{
    switch (icon) {
    case TNoticeIcon::None:
        return QMessageBox::NoIcon;
    case TNoticeIcon::Information:
        return QMessageBox::Information;
    case TNoticeIcon::Question:
        return QMessageBox::Question;
    case TNoticeIcon::Warning:
        return QMessageBox::Warning;
    case TNoticeIcon::Error:
        // Error falls through to the return below, as does any value outside the listed cases, so
        // the critical icon is the fallback.
        break;
    }
    return QMessageBox::Critical;
}

void ShowNotice(const TMessageBoxFn &box, QWidget *parent, const TNotice &notice)
{
    if (box)
        box(parent, NoticeIcon(notice.Icon), notice.Title, notice.Text);
    else
        ShowMessageBox(parent, NoticeIcon(notice.Icon), notice.Title, notice.Text);
}

void ShowColorDepthNotice(const QString &text)
{
    // Without a QApplication no widget can be made, so the notice is skipped without a trace.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The plain box of the toolkit's "show message": no icon, the application's title as caption.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    box.exec();
}

} // namespace vantor
