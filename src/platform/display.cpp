#include "platform/display.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

int ScreenColorDepth()
{
    if (!QGuiApplication::instance())
        return 0;
    const QScreen *s = QGuiApplication::primaryScreen();
    if (!s)
        return 0;
    // X11 and Wayland report the colour depth; a 24-bit true-colour visual is stored in 32 bits per
    // pixel, which is what the Windows device capability reports for the same display.
    const int depth = s->depth();
    return depth >= 24 ? 32 : depth; // 24-bit and deep-colour visuals are true colour
}

int ChangeScreenColorDepth(int bits)
{
    (void)bits;
    return -1;
}

} // namespace platform
