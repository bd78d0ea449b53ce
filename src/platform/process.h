#pragma once
// Starting a program that outlives the launcher.
#include <QString>
#include <QStringList>

namespace platform {

// Starts `program` with `arguments`, each handed over as one argument (spaces in a path cannot
// change which program starts), in `workingDirectory`, with the launcher's environment. The
// program is detached: it is not the launcher's child and keeps running when the launcher ends.
// POSIX: fork and exec, no shell. Windows: CreateProcessW with the program named on its own and
// a command line of the quoted program and the arguments quoted as the C runtime splits them;
// handles are inherited and the window's start-up state is the system's default.
//
// Returns 0 and sets `*pid` on success. Otherwise returns the system's error number for the step
// that failed: errno on POSIX (ENOENT for a missing program or working folder, EACCES for a file
// that may not be run, ENOEXEC for one the system cannot run, ...), GetLastError() on Windows
// (2 for a missing program, 267 for a missing working folder, 193 for a file that is no program).
int StartDetachedProcess(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                         qint64 *pid);

// Runs the script file `script` detached and unseen through the system's command interpreter:
// Windows `cmd.exe /c` with no window and in the idle priority class, handles not inherited;
// POSIX `/bin/sh`. The script is a batch file on Windows and a shell script elsewhere
// (platform::kWindows). Returns 0 and sets `*pid`, or the system's error number.
int RunHiddenScript(const QString &script, const QString &workingDirectory, qint64 *pid);

// The system's text for an error number returned above.
QString SystemErrorText(int code);

} // namespace platform
