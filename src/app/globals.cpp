/*
 * Defines the process-wide values with their start values, plus a terminate flag.
 * ResetProcessValues writes back exactly these initializers, so a changed start value must be
 * changed in both places.
 */
#include "app/globals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace vantor {

QString AppTitle;
TExecutableStructure ExecutableStructure;
int SelectedServerId = 0;
QString DefaultAccount;
QString ClientPath;
QString uHomePath;

QString g_sResolution;
int ResolutionIndex = 8;
bool DispFullScreen = false;
bool DispVBlank = true;
bool Disp3D = false;
bool DispNewUI = false;
int DispWidth = 1024;
int DispHeight = 768;
bool TrueColorDisplay = true;

QString SelectedServerName;
QString SelectedServerAddress;
int SelectedServerPort = 0;
QString SelectedServerKey;

TLoginState LoginState;
bool AutoConnectPending = false;

namespace {
// Atomic, so setting it on one thread and reading it on another is not a data race.
std::atomic<bool> g_terminate{false};
}

void RequestTerminate()
{
    g_terminate = true;
    // With an application object, quit is queued and runs when the event loop next processes
    // events, not inside this call.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TerminateRequested()
{
    return g_terminate;
}
void ClearTerminateRequest()
{
    g_terminate = false;
}

void ResetProcessValues()
{
    AppTitle.clear();
    ExecutableStructure = TExecutableStructure();
    SelectedServerId = 0;
    DefaultAccount.clear();
    ClientPath.clear();
    uHomePath.clear();
    g_sResolution.clear();
    ResolutionIndex = 8;
    DispFullScreen = false;
    DispVBlank = true;
    Disp3D = false;
    DispNewUI = false;
    DispWidth = 1024;
    DispHeight = 768;
    TrueColorDisplay = true;
    SelectedServerName.clear();
    SelectedServerAddress.clear();
    SelectedServerPort = 0;
    SelectedServerKey.clear();
    LoginState = TLoginState();
    AutoConnectPending = false;
}

} // namespace vantor
