// The yardstick for the launcher's start-up: a plain Qt window of the main window's size that,
// like the launcher under VANTOR_QUIT_AFTER_PAINT=1, ends after its first paint.
#include "base/paintprobe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(867, 461);
    vantor::QuitAfterFirstPaintIfAsked(&w);
    w.show();
    return app.exec();
}
