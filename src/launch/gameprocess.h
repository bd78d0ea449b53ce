#pragma once
// How the game client's program is started on this system: its path, the one argument, and on
// POSIX the runner for a Windows program.
#include <QString>
#include <QStringList>

namespace vantor {

enum class TExecutableKind { ekPE, ekNative, ekUnknown };

// By the file's first bytes: "MZ" a Windows (PE) program, "\x7fELF" or "#!" a native one.
TExecutableKind ExecutableKindOf(const QString &path);

// The runner for Windows programs: VANTOR_GAME_RUNNER when set, else "wine" when it is on PATH,
// else empty (the program is then started as it is and the system says whether it can run it).
QString GameRunner();
// How a chosen runner is found: an absolute path as it is; a relative one (a bare name too) in
// `launcherDir` when a file of that name is there; else a bare name on PATH. What is not found is
// kept as given, so the start fails with the system's "not found".
QString ResolveGameRunner(const QString &chosen, const QString &launcherDir);

// What is handed to the process start. `program` runs `arguments` in `workingDirectory`.
struct TGameCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QString runner; // empty: the client file itself is the program
    // A Windows program on a system that runs it only through a runner, and none was found.
    bool runnerMissing = false;
};

// The client file with its one argument; a PE file on POSIX goes through `runner` (the client
// file becomes the runner's first argument) when a runner is given.
TGameCommand ComposeGameCommand(const QString &clientFile, const QString &argument, const QString &workingDirectory,
                                TExecutableKind kind, const QString &runner);

// Starts the command detached. Returns 0 and the process id, or the system's error number.
int StartGameProcess(const TGameCommand &command, qint64 *pid);

// What the player can do about a failed start of `command`, to stand beside the start's error
// message; empty when there is nothing useful to say.
QString GameStartAdvice(const TGameCommand &command, int error);

} // namespace vantor
