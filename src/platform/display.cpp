#include "platform/display.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

int ScreenColorDepth()
{
    if (!QGuiApplication::instance())
        return 0;
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 0;
}

int ChangeScreenColorDepth(int bits)
{
    (void)bits;
    return -1;
}

} // namespace platform
