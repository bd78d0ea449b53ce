#pragma once
// The countdown of a phone-code button: after a code was sent the button is disabled and shows
// "60", then each tick the whole seconds left followed by "秒后", until the deadline has passed; then
// the timer stops and the button is enabled again with its usual caption, kept in its skin hint
// (SkinHint) from before the first countdown.
//
// Times are millisecond tick counts (platform::TickCount) that wrap at 2^32; a tick clock is passed
// in so tests control time.
#include <QtGlobal>

#include <functional>

class QAbstractButton;
class QTimer;

namespace vantor {

using TTickClock = std::function<quint32()>;

inline constexpr quint32 kCodeCountdownMs = 60000;

// Starts a countdown of kCodeCountdownMs from `now`: sets `deadline`, the caption "60", disables the
// button and starts the timer.
void StartCodeCountdown(QAbstractButton *button, quint32 &deadline, quint32 now, QTimer *timer);
// One timer tick. A missing button just stops the timer.
void CodeCountdownTick(QAbstractButton *button, quint32 deadline, quint32 now, QTimer *timer);

} // namespace vantor
