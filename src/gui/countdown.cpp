#include "gui/countdown.h"

#include "gui/controls.h"

#include <QAbstractButton>
#include <QTimer>

namespace vantor {

void StartCodeCountdown(QAbstractButton *button, quint32 &deadline, quint32 now, QTimer *timer)
{
    deadline = now + kCodeCountdownMs;
    if (button) {
        button->setEnabled(false);
        button->setText(QStringLiteral("60"));
    }
    timer->start();
}

void CodeCountdownTick(QAbstractButton *button, quint32 deadline, quint32 now, QTimer *timer)
{
    if (!button) {
        timer->stop();
        return;
    }
    // The signed difference says which side of the deadline `now` is on, also across a wrap.
    const auto left = qint32(deadline - now);
    if (left > 0) {
        button->setText(QString::number(quint32(left) / 1000) + QStringLiteral("秒后"));
        return;
    }
    timer->stop();
    button->setEnabled(true);
    button->setText(SkinHint(button));
}

} // namespace vantor
