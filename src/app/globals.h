#pragma once
// Process-wide values of the controller's unit. GUI thread only, unless noted.
#include "app/exeinfo.h"

#include <QString>

namespace vantor {

enum TMessageType { mtNormal = 0, mtError = 1, mtWaringin = 2 };

struct TLoginState {
    QString UserName;
    QString UserId;
    QString LastUserId;
    QString Token;
    QString LastToken;
    QString Uid;
    QString SmallId;
    bool PasswordLogin = true;
};

extern QString AppTitle;
extern TExecutableStructure ExecutableStructure;
extern int SelectedServerId;
extern QString DefaultAccount;
extern QString ClientPath;
extern QString uHomePath;

// display values
extern QString g_sResolution;
extern int ResolutionIndex;
extern bool DispFullScreen;
extern bool DispVBlank;
extern bool Disp3D;
extern bool DispNewUI;
extern int DispWidth;
extern int DispHeight;
extern bool TrueColorDisplay;

// selected-server values
extern QString SelectedServerName;
extern QString SelectedServerAddress;
extern int SelectedServerPort;
extern QString SelectedServerKey;

extern TLoginState LoginState;
extern bool AutoConnectPending;

// "Tell the application to terminate": the message loop ends as soon as it runs.
// Safe before the application object exists (main checks TerminateRequested()).
void RequestTerminate();
bool TerminateRequested();
void ClearTerminateRequest(); // tests

// Puts every process-wide value back to its start value (tests).
void ResetProcessValues();

} // namespace vantor
