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

// The server the player chose, as one value: made from a catalogue server (the tree's nodes carry
// it), completed with the address the connection was opened to. The game start, the account
// requests and the settings file read it.
struct TSelectedServer {
    int SelectedServerId = 0; // 0: none
    QString SelectedServerName;
    QString SelectedServerHost;    // the host text of the server list
    QString SelectedServerAddress; // dotted IPv4 address the connection was opened to
    int SelectedServerPort = 0;
    QString SelectedServerKey;
    // False when the catalogue's id is no whole number: choosing such a server keeps the id that
    // was selected before.
    bool HasServerId = true;

    // Makes the chosen server the selected one; its id only when it has one.
    void Take(const TSelectedServer &chosen)
    {
        const int id = SelectedServerId;
        *this = chosen;
        if (!chosen.HasServerId)
            SelectedServerId = id;
        HasServerId = true;
    }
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
