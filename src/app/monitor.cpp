/*
 * Watches for clock skew. Every two seconds while active, it compares how far a monotonic clock
 * and the wall clock advanced, and emits kSpeedEvent when one ran far faster than the other.
 */
#include "app/monitor.h"

#include "app/trace.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace vantor {
namespace {
qint64 MonoNow()
{
    // Started on the first call, so monotonic values count milliseconds from then; only
    // differences are used.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
} // namespace

TDMKernelMonitor::TDMKernelMonitor(QObject *parent) : QObject(parent)
{
    mono_ = MonoNow;
    wall_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    timer_.setInterval(2000);
    connect(&timer_, &QTimer::timeout, this, &TDMKernelMonitor::Check);
}

void TDMKernelMonitor::SetClocks(std::function<qint64()> monotonic, std::function<qint64()> wall)
{
    mono_ = std::move(monotonic);
    wall_ = std::move(wall);
    lastMono_ = mono_();
    lastWall_ = wall_();
}

void TDMKernelMonitor::SetActive(bool on)
{
    if (on == timer_.isActive())
        return;
    if (on) {
        // The baselines are taken at start, so the time spent inactive is not counted as an
        // advance.
        lastMono_ = mono_();
        lastWall_ = wall_();
        timer_.start();
    } else {
        timer_.stop();
    }
}

int TDMKernelMonitor::Check()
{
    const qint64 mono = mono_(), wall = wall_();
    const qint64 dm = mono - lastMono_, dw = wall - lastWall_;
    lastMono_ = mono;
    lastWall_ = wall;
    if (dm <= 0 && dw <= 0)
        return 0;
    // Compare the two advances; a tiny interval says nothing (scheduler noise).
    const double slow = double(qMax<qint64>(1, qMin(dm, dw)));
    const double fast = double(qMax(dm, dw));
    if (fast < 200 || fast / slow <= maxRatio_)
        return 0;
    Trace(QStringLiteral("时钟偏差 单调:%1ms 系统:%2ms").arg(dm).arg(dw));
    emit MonitorEvent(kSpeedEvent);
    return kSpeedEvent;
}

} // namespace vantor
