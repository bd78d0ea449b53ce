#pragma once
// Every modal question and notice of the launcher goes through one prompter, so that tests answer
// them without a box blocking the run.
#include "gui/messagebox.h"

#include <QMessageBox>
#include <QString>

class QWidget;

namespace vantor {

class IuPrompter {
public:
    virtual ~IuPrompter() = default;

    // Yes and No, No the default; true for Yes.
    virtual bool Ask(QWidget *parent, const QString &caption, const QString &text) = 0;
    // OK and Cancel, OK the default; true for OK.
    virtual bool Confirm(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A notice with an OK button; NoIcon shows none.
    virtual void Tell(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text) = 0;

    // The notice box in the form the dialogs take it. It calls this prompter, which must outlive it.
    TMessageBoxFn MessageBox();
};

// The real, modal message boxes.
class TBoxPrompter : public IuPrompter {
public:
    bool Ask(QWidget *parent, const QString &caption, const QString &text) override;
    bool Confirm(QWidget *parent, const QString &caption, const QString &text) override;
    void Tell(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text) override;
};

} // namespace vantor
