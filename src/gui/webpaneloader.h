#pragma once
// The web engine is not linked into the launcher: its view comes from the module
// "vantor-webpane" (a shared library), loaded on the first navigation after the main window has
// painted. Loading the engine costs more than the whole rest of the start-up.
//
// Where the module is looked for, first found wins:
//   1. <launcher folder>/vantor-modules/libvantor-webpane.so
//   2. <launcher folder>/../lib/vantor/libvantor-webpane.so   (the installed and the build layout)
//   3. the module folder the launcher was built for (VANTOR_MODULE_DIR)
// So an operator's packed copy works wherever it is copied on a machine with the launcher
// installed, and beside a "vantor-modules" folder anywhere. Without the module the pane shows
// pages in the light text view, and a trace line says why. A build without the engine
// (VANTOR_WEBENGINE=OFF; the Windows build, until it has a WebView2 module) looks for none.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace vantor {

// Bumped whenever the module's entry points change; a module of another version is not used.
inline constexpr int kWebPaneAbi = 1;

// The engine shares OpenGL contexts with the application, and reads its switches from the
// environment when it starts: call before the QApplication is made. Running as root, the engine
// is started without its sandbox (Chromium refuses to start otherwise, and ends the process);
// the engine's own logging is kept off the terminal unless its flags ask for it.
void PrepareWebPane();

// What PrepareWebPane puts into the environment, from what is there.
struct TEngineEnvironment {
    bool DisableSandbox = false; // set QTWEBENGINE_DISABLE_SANDBOX=1
    QByteArray ChromiumFlags;    // the value QTWEBENGINE_CHROMIUM_FLAGS gets
};
TEngineEnvironment EngineEnvironment(bool runningAsRoot, bool sandboxDisabled, const QByteArray &chromiumFlags);

// The candidate paths, in order (for the trace and the tests).
QStringList WebPaneModuleCandidates();

// Empty when the file at `path` is a usable module, else why not.
QString ProbeWebPaneModule(const QString &path);

// Empty when the engine's page process (QtWebEngineProcess) is where the engine will look for it,
// else why not: without it the engine would end the whole process.
QString EngineProcessProblem();

// A new engine view (a QWidget with the "url" property and a loadFinished(bool) signal), or null
// when no module loads or the engine could not run; `why` then says what was tried. The module
// stays loaded once loaded.
QWidget *CreateEngineView(QWidget *parent, QString *why);

} // namespace vantor
