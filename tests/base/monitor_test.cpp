#include "base/monitor.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using vantor::TDMKernelMonitor;

TEST(Monitor, ReportsWhenClocksDriftApartBeyondTheRatio)
{
    struct Case {
        qint64 monoStep, wallStep;
        int expected;
    } cases[] = {
        {2000, 2000, 0},     // normal
        {2000, 2100, 0},     // small jitter
        {6000, 2000, 10016}, // monotonic clock sped up three times
        {2000, 8000, 0},     // wall clock jumped ahead: resume from suspend, not a speed tool
        {2000, -3000, 0},    // wall clock set back
        {100, 10, 0},        // too short to judge
    };
    for (const Case &c : cases) {
        qint64 mono = 1000, wall = 5000000;
        TDMKernelMonitor m;
        m.SetClocks([&] { return mono; }, [&] { return wall; });
        QSignalSpy spy(&m, &TDMKernelMonitor::MonitorEvent);
        mono += c.monoStep;
        wall += c.wallStep;
        EXPECT_EQ(m.Check(), c.expected);
        EXPECT_EQ(spy.count(), c.expected ? 1 : 0);
    }
}
