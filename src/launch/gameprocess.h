#pragma once
// How the game client's program is started on this system: its path, the one argument, and on
// POSIX the runner for a Windows program.
#include <QString>
#include <QStringList>

namespace vantor {

enum class TExecutableKind { ekPE, ekNative, ekUnknown };

// By the file's first bytes: "MZ" a Windows (PE) program, "\x7fELF" or "#!" a native one.
TExecutableKind ExecutableKindOf(const QString &path);

// The runner for Windows programs: VANTOR_GAME_RUNNER when set (a path, or a name looked up on
// PATH), else "wine" when it is on PATH, else empty (the program is then started as it is and the
// system says whether it can run it).
QString GameRunner();

// What is handed to the process start. `program` runs `arguments` in `workingDirectory`.
struct TGameCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QString runner; // empty: the client file itself is the program
};

// The client file with its one argument; a PE file on POSIX goes through `runner` (the client
// file becomes the runner's first argument) when a runner is given.
TGameCommand ComposeGameCommand(const QString &clientFile, const QString &argument, const QString &workingDirectory,
                                TExecutableKind kind, const QString &runner);

// Starts the command detached. Returns 0 and the process id, or the system's error number.
int StartGameProcess(const TGameCommand &command, qint64 *pid);

} // namespace vantor
