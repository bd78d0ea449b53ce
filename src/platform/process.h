#pragma once
// Starting a program that outlives the launcher.
#include <QString>
#include <QStringList>

namespace platform {

// Starts `program` with `arguments`, each handed over as one argument (no shell, no splitting, so
// spaces in a path cannot change which program starts), in `workingDirectory`, with the
// launcher's environment and standard handles. The program is detached: it is not the launcher's
// child and keeps running when the launcher ends.
//
// Returns 0 and sets `*pid` on success. Otherwise returns the system's error number for the step
// that failed (errno on POSIX: ENOENT for a missing program or working folder, EACCES for a file
// that may not be run, ENOEXEC for one the system cannot run, ...).
int StartDetachedProcess(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                         qint64 *pid);

} // namespace platform
