#pragma once
// The launcher's state as plain values. The controller owns one of each and hands references to
// the parts that read or change them; nothing here is process-wide.
#include <QString>

namespace vantor {

// The display choices handed to the game client, and the screen's colour depth.
struct TDisplayValues {
    QString g_sResolution;
    int ResolutionIndex = 8;
    bool DispFullScreen = false;
    bool DispVBlank = true;
    bool Disp3D = true;
    bool DispNewUI = false;
    int DispWidth = 1024;
    int DispHeight = 768;
    bool TrueColorDisplay = true;
};

// The server the player chose and the connection was opened to.
struct TSelectedServer {
    int SelectedServerId = 0;
    QString SelectedServerName;
    QString SelectedServerAddress;
    int SelectedServerPort = 0;
    QString SelectedServerKey;
};

// Who is logged in; the account shown at start.
struct TLoginState {
    QString UserName;
    QString UserId;
    QString LastUserId;
    QString Token;
    QString LastToken;
    QString Uid;
    QString SmallId;
    bool PasswordLogin = false; // phone-code login until the skin's switch says otherwise
    QString DefaultAccount;
};

// Everything above, owned by the controller; the settings file reads and writes parts of it.
struct TAppState {
    TDisplayValues Display;
    TSelectedServer Server;
    TLoginState Login;
    QString ClientPath; // the game client's folder
    QString uHomePath;  // the launcher's own folder
    // Set when the server tree got its default selection; the splash timer connects to it once.
    bool AutoConnectPending = false;
};

} // namespace vantor
