/*
 * Lets a press on any part of a window drag that window. Press first asks the platform for a
 * system move, but only for the left button. When that is refused or not tried, Press stores the
 * window and the grab offset, and Move and Release then place the window by hand.
 */
#include "gui/windowdrag.h"

#include <QMouseEvent>
#include <QWindow>

namespace vantor {

void TWindowDrag::Press(QWidget *source, QWidget *window, QMouseEvent *event)
{
    // Cleared first, so a press that returns early or is handed to the system move leaves Move and
    // Release returning false.
    FWindow = nullptr;
    if (!source || !window || !event)
        return;
    QWindow *handle = window->windowHandle();
    if (handle && event->button() == Qt::LeftButton && handle->startSystemMove())
        return;
    FWindow = window;
    FGrabOffset = event->globalPosition().toPoint() - window->pos();
}

bool TWindowDrag::Move(QMouseEvent *event)
{
    if (!FWindow)
        return false;
    FWindow->move(event->globalPosition().toPoint() - FGrabOffset);
    return true;
}

bool TWindowDrag::Release(QMouseEvent *event)
{
    if (!FWindow)
        return false;
    Move(event);
    FWindow = nullptr;
    return true;
}

} // namespace vantor
