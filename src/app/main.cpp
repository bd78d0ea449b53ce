// vantor-launcher: process entry. Takes no command-line arguments of its own.
#include "app/startup.h"
#include "gui/webpaneloader.h"

#include <QApplication>

int main(int argc, char **argv)
{
    vantor::PrepareWebPane();
    QApplication app(argc, argv);
    return vantor::RunLauncher(app);
}
