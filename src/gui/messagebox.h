#pragma once
// Modal message boxes of the account dialogs, behind a function object so that callers (and tests)
// can replace the real box.
#include <QMessageBox>
#include <QString>

#include <functional>

namespace vantor {

// Shows text modally with an OK button; icon NoIcon shows none.
using TMessageBoxFn =
    std::function<void(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)>;

// The real, modal QMessageBox.
void ShowMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

// The colour-depth notice, shown before any window exists: a plain box without an icon, captioned
// with the application's title (the launcher title). Nothing without a QApplication.
void ShowColorDepthNotice(const QString &text);

} // namespace vantor
