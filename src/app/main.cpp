// vantor-launcher: process entry. Takes no command-line arguments of its own.
#include "app/startup.h"
#include "format/versionnote.h"
#include "gui/webpaneloader.h"

#include <QApplication>

// Copies of the launcher are recognised by this description (and kept current by its version).
VANTOR_VERSION_NOTE("游戏登陆器", VANTOR_FILE_VERSION);

int main(int argc, char **argv)
{
    vantor::PrepareWebPane();
    QApplication app(argc, argv);
    return vantor::RunLauncher(app);
}
