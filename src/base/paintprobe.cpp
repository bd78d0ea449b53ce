#include "base/paintprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace vantor {
namespace {
class FirstPaintQuit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // after this paint has been delivered
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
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
