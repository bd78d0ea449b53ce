#pragma once
// Whether the desktop composes windows, so that a window's transparent pixels show what lies
// below it. Windows (since 8) and Wayland always do; an X server does only while a compositing
// manager runs, and without one a translucent window shows black where it is transparent. The
// main and splash windows then draw themselves opaque, cut to the shape of their pictures.
#include <QBitmap>
#include <QRegion>

class QWidget;

namespace vantor {

// Asked of the display server once per call. VANTOR_COMPOSITING=0 or 1 overrides the answer.
bool DesktopComposited();

// The shape a window takes when it cannot be translucent: the pixels of `picture` whose alpha is
// at least half.
QRegion OpaqueRegion(const QImage &picture);

} // namespace vantor
