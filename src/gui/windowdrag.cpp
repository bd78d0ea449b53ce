#include "gui/windowdrag.h"

#include <QMouseEvent>
#include <QWindow>

namespace vantor {

void TWindowDrag::Press(QWidget *source, QWidget *window, QMouseEvent *event)
{
    window_ = nullptr;
    if (!source || !window || !event)
        return;
    QWindow *handle = window->windowHandle();
    if (handle && event->button() == Qt::LeftButton && handle->startSystemMove())
        return;
    window_ = window;
    grabOffset_ = event->globalPosition().toPoint() - window->pos();
}

bool TWindowDrag::Move(QMouseEvent *event)
{
    if (!window_)
        return false;
    window_->move(event->globalPosition().toPoint() - grabOffset_);
    return true;
}

bool TWindowDrag::Release(QMouseEvent *event)
{
    if (!window_)
        return false;
    Move(event);
    window_ = nullptr;
    return true;
}

} // namespace vantor
