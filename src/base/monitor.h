#pragma once
// Process monitor: watches for speed manipulation by comparing the monotonic clock with the wall
// clock. A speed tool makes the process's clock run ahead; when it advances more than the allowed
// ratio times the wall clock over a check interval, the monitor reports code 10016.
#include <QObject>
#include <QTimer>

#include <functional>

namespace vantor {

class TDMKernelMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kSpeedEvent = 10016;

    explicit TDMKernelMonitor(QObject *parent = nullptr);

    // Clocks in milliseconds; replaceable for tests.
    void SetClocks(std::function<qint64()> monotonic, std::function<qint64()> wall);
    void SetInterval(int ms) { FTimer.setInterval(ms); }
    void SetMaxRatio(double ratio) { FMaxRatio = ratio; }

    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool on);

    // One check against the previous one (the timer calls it). Returns the reported code or 0.
    int Check();

signals:
    void MonitorEvent(int code);

private:
    QTimer FTimer;
    std::function<qint64()> FMono, FWall;
    qint64 FLastMono = 0, FLastWall = 0;
    double FMaxRatio = 1.5;
};

} // namespace vantor
