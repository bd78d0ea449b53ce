#pragma once
// Modal message boxes of the account dialogs, behind a function object so that callers (and tests)
// can replace the real box.
#include "account/sendpost.h"

#include <QMessageBox>
#include <QString>

#include <functional>

namespace vantor {

// Shows text modally with an OK button; icon NoIcon shows none.
using TMessageBoxFn =
    std::function<void(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)>;

// The real, modal QMessageBox.
void ShowMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

// A modal question with OK and Cancel; true for OK.
using TConfirmFn = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;
// The real box: question icon, OK and Cancel, OK the default.
bool ConfirmOkCancel(QWidget *parent, const QString &title, const QString &text);

// The box of an account-service notice.
QMessageBox::Icon NoticeIcon(TNoticeIcon icon);
// Shows the notice through `box`, or the real box when `box` is empty.
void ShowNotice(const TMessageBoxFn &box, QWidget *parent, const TNotice &notice);

// The colour-depth notice, shown before any window exists: a plain box without an icon, captioned
// with the application's title (the launcher title). Nothing without a QApplication.
void ShowColorDepthNotice(const QString &text);

} // namespace vantor
