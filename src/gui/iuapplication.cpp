/*
 * Keeps a window's IuApplication pointer in a hidden child QObject of that window, so the pointer
 * is deleted with the window. ApplicationOf walks up the parent widgets to the first window that
 * has one.
 */
#include "gui/iuapplication.h"

#include <QObject>
#include <QWidget>

namespace vantor {

namespace {
// Rides on the window as a child object, so the reference goes with the window.
class TApplicationAnchor : public QObject {
public:
    TApplicationAnchor(QWidget *window, IuApplication *app) : QObject(window), App(app) {}
    IuApplication *App;
};

TApplicationAnchor *AnchorOf(const QWidget *window)
{
    for (QObject *child : window->children()) {
        if (auto *anchor = dynamic_cast<TApplicationAnchor *>(child))
            return anchor;
    }
    return nullptr;
}
} // namespace

void SetWindowApplication(QWidget *window, IuApplication *app)
{
    if (!window)
        return;
    TApplicationAnchor *anchor = AnchorOf(window);
    if (!app) {
        delete anchor;
        return;
    }
    // An existing anchor is retargeted rather than a second one added, because AnchorOf returns
    // the first anchor it meets and a later one would never be found.
    if (anchor)
        anchor->App = app;
    else
        new TApplicationAnchor(window, app);
}

IuApplication *ApplicationOf(const QWidget *control)
{
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        if (TApplicationAnchor *anchor = AnchorOf(w))
            return anchor->App;
    }
    return nullptr;
}

} // namespace vantor
