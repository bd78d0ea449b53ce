#pragma once
// The update flows' progress on the main window: the bound current-file bar and overall bar,
// and every overall bar of the skin when a flow starts. A bar the skin does not have is skipped.
#include "update/tools/updatemanager.h"

#include <QPointer>

class QWidget;

namespace vantor {

class TuAllProgressBar;
class TuCurProgressBar;

class TUpdateBars : public IUpdateBars {
public:
    // `form` is the main window (its exact-class TuAllProgressBar children are reset at a flow's
    // start); the two bars are the bound ones. Any of them may be null or go away meanwhile.
    TUpdateBars(QWidget *form, TuCurProgressBar *current, TuAllProgressBar *overall);

    void ResetOverall(int maximum) override;
    void FileBegin() override;
    void Progress(qint64 AllSize, qint64 APosition) override;
    void ItemBegin(qint64 AllSize) override;
    void ItemEnd() override;
    void FileEnd() override;

private:
    void StepOverall();

    QPointer<QWidget> FForm;
    QPointer<TuCurProgressBar> FCurrent;
    QPointer<TuAllProgressBar> FOverall;
};

} // namespace vantor
