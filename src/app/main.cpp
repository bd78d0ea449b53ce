// vantor-launcher: process entry. Takes no command-line arguments of its own.
#include "app/startup.h"
#include "gui/translations.h"
#include "base/trace.h"
#include "format/versionnote.h"
#include "gui/webpaneloader.h"

#include <QApplication>

// How the launcher knows its own copies (the client folder keeps one).
VANTOR_VERSION_NOTE("游戏登陆器", VANTOR_FILE_VERSION);

int main(int argc, char **argv)
{
    // Before anything can report: Qt's and the web engine's messages go to the trace or nowhere.
    vantor::RouteQtMessagesToTrace();
    vantor::PrepareWebPane();
    QApplication app(argc, argv);
    vantor::InstallQtTranslations(app);
    return vantor::RunLauncher(app);
}
