#pragma once
// The game start after the login: what the start button does once login values are there. It
// checks the selection, the client file and the client limit, writes env.json, packs the chosen
// server and display values into the enciphered start record, and starts the client with it.
//
// No widgets here: the result says what to show and where, and the caller (the controller) shows
// it, adds the started process to its list and ends the launcher after a start.
#include "base/values.h"
#include "format/exeinfo.h"
#include "launch/gameprocess.h"
#include "launch/startrecord.h"

#include <QString>

namespace vantor {

inline constexpr char kGameClientFile[] = "Game.exe";
inline constexpr char kGameStartCaption[] = "提示"; // caption of the start's message boxes

// The catalogue's values the start reads, copied out of the catalogue by the caller.
struct TStartCatalogue {
    QString ResFolder;
    bool EnabledMini = false;
    quint8 ClientType = 0;
    bool AutoClientType = true;
    quint8 AssistantKind = 0;
    int MaxClient = 3;
};

struct TGameStartResult {
    enum TOutcome {
        gsNoServer,       // no server selected: message box
        gsNoClientFile,   // ClientPath + "Game.exe" is missing: status line
        gsTooManyClients, // MaxClient clients run already: message box
        gsEnvFailed,      // env.json exists but could not be replaced: message box, nothing started
        gsStartFailed,    // the process did not start: status line, UserId cleared
        gsStarted,        // the client runs: end the launcher
    };
    TOutcome Outcome = gsNoServer;
    // For the player: a message box (caption kGameStartCaption, error icon) when MessageBox is
    // set, otherwise the status line as an error (mtError). Empty after a start.
    QString Message;
    bool MessageBox = false;
    qint64 ProcessId = 0; // gsStarted: the client's process id, the entry for GameProcessList
    int SystemError = 0;  // gsStartFailed: the system's error number
    TGameCommand Command; // from the start on: what was handed to the process start

    bool Started() const { return Outcome == gsStarted; }
};

// The record's values from the state and the catalogue.
TStartGameInfo BuildStartGameInfo(const TAppState &state, const TStartCatalogue &catalogue);

// The client file's command line as the trace shows it: ClientPath, "Game.exe", one space, the
// argument ("%s%s %s"). Only for the trace: the process start takes the program and its argument
// apart, so a space in ClientPath cannot change which program starts.
QString GameCommandLine(const QString &clientFile, const QString &argument);

// The start for a logged-in player (UserId set). `runningClients` is the number of entries in the
// launcher's GameProcessList. Clears state.Login.UserId once env.json is written, so every later
// start logs in again, whether or not the process starts.
TGameStartResult StartGameClient(TAppState &state, const TExecutableStructure &record, const TStartCatalogue &catalogue,
                                 int runningClients);

} // namespace vantor
