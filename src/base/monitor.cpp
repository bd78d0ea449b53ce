#include "base/monitor.h"

#include "base/trace.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace vantor {
namespace {
qint64 MonoNow()
{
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
    // A speed tool makes the process's clock run ahead of the wall clock. The other way round is
    // normal: the monotonic clock stands still during suspend, and the wall clock may be set back
    // or stepped by time synchronisation.
    if (dw <= 0 || dm < 200 || double(dm) <= double(dw) * maxRatio_)
        return 0;
    Trace(QStringLiteral("时钟偏差 单调:%1ms 系统:%2ms").arg(dm).arg(dw));
    emit MonitorEvent(kSpeedEvent);
    return kSpeedEvent;
}

} // namespace vantor
