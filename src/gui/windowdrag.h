#pragma once
// Dragging a window by a press on one of its parts, with any mouse button. The system move is
// asked for first; where the platform has none (offscreen, some Wayland compositors refuse it for
// non-left buttons) the window follows the mouse by hand until the button is released.
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QMouseEvent;

namespace vantor {

class TWindowDrag {
public:
    // Starts dragging `window` from a press received by its part `source`.
    void Press(QWidget *source, QWidget *window, QMouseEvent *event);
    // Forward the source's move and release events; both return true while a drag by hand runs.
    bool Move(QMouseEvent *event);
    bool Release(QMouseEvent *event);

private:
    QPointer<QWidget> FWindow;
    QPoint FGrabOffset; // global press position minus the window's position
};

} // namespace vantor
