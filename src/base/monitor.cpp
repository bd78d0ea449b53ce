#include "base/monitor.h"

#include "base/trace.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace vantor {
namespace {
qint64 MonoNow()
{
    static const QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
} // namespace

TDMKernelMonitor::TDMKernelMonitor(QObject *parent) : QObject(parent)
{
    FMono = MonoNow;
    FWall = [] { return QDateTime::currentMSecsSinceEpoch(); };
    FTimer.setInterval(2000);
    connect(&FTimer, &QTimer::timeout, this, &TDMKernelMonitor::Check);
}

void TDMKernelMonitor::SetClocks(std::function<qint64()> monotonic, std::function<qint64()> wall)
{
    FMono = std::move(monotonic);
    FWall = std::move(wall);
    FLastMono = FMono();
    FLastWall = FWall();
}

void TDMKernelMonitor::SetActive(bool on)
{
    if (on == FTimer.isActive())
        return;
    if (on) {
        FLastMono = FMono();
        FLastWall = FWall();
        FTimer.start();
    } else {
        FTimer.stop();
    }
}

int TDMKernelMonitor::Check()
{
    const qint64 mono = FMono(), wall = FWall();
    const qint64 dm = mono - FLastMono, dw = wall - FLastWall;
    FLastMono = mono;
    FLastWall = wall;
    // A speed tool makes the process's clock run ahead of the wall clock. The other way round is
    // normal: the monotonic clock stands still during suspend, and the wall clock may be set back
    // or stepped by time synchronisation.
    if (dw <= 0 || dm < 200 || double(dm) <= double(dw) * FMaxRatio)
        return 0;
    Trace(QStringLiteral("时钟偏差 单调:%1ms 系统:%2ms").arg(dm).arg(dw));
    emit MonitorEvent(kSpeedEvent);
    return kSpeedEvent;
}

} // namespace vantor
