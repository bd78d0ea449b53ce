/*
 * Puts an update flow's progress callbacks onto the current-file and overall bars; the pointers
 * are QPointers, so each call checks for a bar deleted meanwhile. ResetOverall sets up the overall
 * bars, Progress and ItemBegin scale 64-bit sizes onto the current bar, and each ItemEnd or
 * FileEnd adds one to the overall bar.
 */
#include "gui/updatebars.h"

#include "gui/controls.h"
#include "gui/exactclass.h"

#include <limits>

namespace vantor {
namespace {

// A bar counts in int; sizes past that are shown in coarser steps.
void ShowOnBar(QProgressBar *bar, qint64 maximum, qint64 position)
{
    // Example: maximum 5,000,000,000 gives step 3 and a range up to 1,666,666,666; up to INT_MAX
    // the step is 1.
    const qint64 step = maximum / std::numeric_limits<int>::max() + 1;
    bar->setRange(0, int(qMax<qint64>(maximum, 0) / step));
    bar->setValue(int(qBound<qint64>(0, position, qMax<qint64>(maximum, 0)) / step));
}

} // namespace

TUpdateBars::TUpdateBars(QWidget *form, TuCurProgressBar *current, TuAllProgressBar *overall)
    : FForm(form), FCurrent(current), FOverall(overall)
{
}

void TUpdateBars::ResetOverall(int maximum)
{
    if (!FForm)
        return;
    for (TuAllProgressBar *bar : FForm->findChildren<TuAllProgressBar *>()) {
        if (!IsExactly<TuAllProgressBar>(bar))
            continue;
        bar->setRange(0, maximum);
        bar->setValue(0);
    }
}

void TUpdateBars::FileBegin()
{
    if (FCurrent) {
        FCurrent->setRange(0, 100);
        FCurrent->setValue(0);
    }
}

void TUpdateBars::Progress(qint64 AllSize, qint64 APosition)
{
    if (FCurrent)
        ShowOnBar(FCurrent, AllSize, APosition);
}

void TUpdateBars::ItemBegin(qint64 AllSize)
{
    if (FCurrent)
        ShowOnBar(FCurrent, AllSize, FCurrent->value());
}

void TUpdateBars::ItemEnd()
{
    StepOverall();
}

void TUpdateBars::FileEnd()
{
    if (FCurrent)
        FCurrent->setValue(FCurrent->maximum());
    StepOverall();
}

void TUpdateBars::StepOverall()
{
    if (FOverall)
        FOverall->setValue(FOverall->value() + 1);
}

} // namespace vantor
