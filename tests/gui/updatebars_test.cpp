// The update flows' progress on the skin's bars.
#include "gui/controls.h"
#include "gui/updatebars.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <limits>

using namespace vantor;

namespace {

// A subclass with its own meta-object, used to show that resetting matches the exact class and not
// every bar derived from it.
class TuOtherAllProgressBar : public TuAllProgressBar {
    Q_OBJECT
public:
    using TuAllProgressBar::TuAllProgressBar;
};

TEST(UpdateBars, FlowStartResetsEveryOverallBarOfExactlyThatClass)
{
    QWidget form;
    auto *bound = new TuAllProgressBar(&form);
    auto *second = new TuAllProgressBar(&form);
    auto *subclass = new TuOtherAllProgressBar(&form);
    // All three bars start at 7 of 9, so a reset is visible on each.
    for (QProgressBar *b : std::initializer_list<QProgressBar *>{bound, second, subclass}) {
        b->setRange(0, 9);
        b->setValue(7);
    }
    auto *current = new TuCurProgressBar(&form);
    // `bound` is the overall bar that advances; `current` shows the progress of one entry.
    TUpdateBars bars(&form, current, bound);
    bars.ResetOverall(2);
    EXPECT_EQ(bound->maximum(), 2);
    EXPECT_EQ(bound->value(), 0);
    EXPECT_EQ(second->maximum(), 2);
    EXPECT_EQ(subclass->maximum(), 9) << "a subclass is another control";

    // One entry: its progress, then its end; an album entry also ends its item.
    bars.FileBegin();
    // Starting an entry sets a provisional maximum of 100 until a size is reported.
    EXPECT_EQ(current->maximum(), 100);
    bars.Progress(4000, 1000);
    EXPECT_EQ(current->maximum(), 4000);
    EXPECT_EQ(current->value(), 1000);
    bars.FileEnd();
    // Ending an entry fills the current bar to its maximum.
    EXPECT_EQ(current->value(), 4000);
    bars.ItemBegin(3);
    EXPECT_EQ(current->maximum(), 3);
    bars.ItemEnd();
    bars.FileEnd();
    // After the three end calls the bound bar stands at its maximum of 2.
    EXPECT_EQ(bound->value(), 2);
    EXPECT_EQ(second->value(), 0) << "only the bound bar advances";
}

TEST(UpdateBars, SizesPastTheBarsRangeAndMissingBars)
{
    QWidget form;
    auto *current = new TuCurProgressBar(&form);
    TUpdateBars bars(&form, current, nullptr);
    // 6 GiB does not fit the int range of a progress bar, so the values must be scaled while
    // keeping their proportion.
    const qint64 big = qint64(6) * 1024 * 1024 * 1024;
    bars.Progress(big, big / 2);
    EXPECT_GT(current->maximum(), 0);
    EXPECT_NEAR(double(current->value()) / current->maximum(), 0.5, 0.01);
    // A zero total sets the range to 0..0, which a progress bar shows as busy.
    bars.Progress(0, 0); // size unknown: a busy bar
    EXPECT_EQ(current->maximum(), 0);
    bars.ItemEnd(); // no overall bar: nothing happens
    // Deleting the bar must leave the later calls harmless, so `TUpdateBars` cannot be relying on
    // a pointer it was given at construction.
    delete current; // the skin's bar went away
    bars.FileBegin();
    bars.FileEnd();
    // With no form and no bars, a reset does nothing.
    TUpdateBars none(nullptr, nullptr, nullptr);
    none.ResetOverall(3);
}

} // namespace

#include "updatebars_test.moc"
