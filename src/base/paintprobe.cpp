/*
 * Start-up probes switched on by environment variables. An event filter on the window waits for
 * the first paint, then from a zero-delay timer writes the monotonic clock to a file and quits.
 * The page probe only queues a quit.
 */
#include "base/paintprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <ctime>

namespace vantor {
namespace {

void WritePaintClock()
{
    const QString path = qEnvironmentVariable("VANTOR_PAINT_CLOCK");
    if (path.isEmpty())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
}

class FirstPaintQuit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            // Set at once, so paints that arrive before the queued quit runs schedule no second
            // one.
            done_ = true;
            // after this paint has been delivered
            QTimer::singleShot(0, qApp, [] {
                WritePaintClock();
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};
} // namespace

void QuitAfterFirstPaintIfAsked(QObject *window)
{
    if (!window || qEnvironmentVariable("VANTOR_QUIT_AFTER_PAINT") != QLatin1String("1"))
        return;
    window->installEventFilter(new FirstPaintQuit(window));
}

void PageLoadedProbe()
{
    if (qEnvironmentVariable("VANTOR_QUIT_AFTER_PAINT") == QLatin1String("page"))
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace vantor
