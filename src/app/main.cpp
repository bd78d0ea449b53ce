// vantor-launcher: process entry. Takes no command-line arguments of its own.
#include "app/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return vantor::RunLauncher(app);
}
