#include "gui/updatebars.h"

#include "gui/controls.h"
#include "gui/exactclass.h"

#include <limits>

namespace vantor {
namespace {

// A bar counts in int; sizes past that are shown in coarser steps.
void ShowOnBar(QProgressBar *bar, qint64 maximum, qint64 position)
{
    const qint64 step = maximum / std::numeric_limits<int>::max() + 1;
    bar->setRange(0, int(qMax<qint64>(maximum, 0) / step));
    bar->setValue(int(qBound<qint64>(0, position, qMax<qint64>(maximum, 0)) / step));
}

} // namespace

TUpdateBars::TUpdateBars(QWidget *form, TuCurProgressBar *current, TuAllProgressBar *overall)
    : form_(form), current_(current), overall_(overall)
{
}

void TUpdateBars::ResetOverall(int maximum)
{
    if (!form_)
        return;
    for (TuAllProgressBar *bar : form_->findChildren<TuAllProgressBar *>()) {
        if (!IsExactly<TuAllProgressBar>(bar))
            continue;
        bar->setRange(0, maximum);
        bar->setValue(0);
    }
}

void TUpdateBars::FileBegin()
{
    if (current_) {
        current_->setRange(0, 100);
        current_->setValue(0);
    }
}

void TUpdateBars::Progress(qint64 AllSize, qint64 APosition)
{
    if (current_)
        ShowOnBar(current_, AllSize, APosition);
}

void TUpdateBars::ItemBegin(qint64 AllSize)
{
    if (current_)
        ShowOnBar(current_, AllSize, current_->value());
}

void TUpdateBars::ItemEnd()
{
    StepOverall();
}

void TUpdateBars::FileEnd()
{
    if (current_)
        current_->setValue(current_->maximum());
    StepOverall();
}

void TUpdateBars::StepOverall()
{
    if (overall_)
        overall_->setValue(overall_->value() + 1);
}

} // namespace vantor
