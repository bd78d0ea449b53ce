#pragma once
#include <QString>

namespace platform {

// Full path of the running executable, as run (symlinks not resolved).
QString ExecutablePath();
// Folder of the running executable with a trailing '/'.
QString ExecutableDir();
// The user's own temporary folder with a trailing '/'; empty when it cannot be determined.
// Windows: the user's temp folder in its long form. POSIX: "$XDG_CACHE_HOME/vantor-launcher/"
// (default ~/.cache/vantor-launcher/), made when missing and kept at mode 0700, because the
// system's /tmp is shared by every user.
QString TempFolder();
// Where earlier versions kept their temporary files, with a trailing '/' (POSIX: the system's
// temporary folder, TMPDIR or /tmp); empty where it is TempFolder() itself (Windows).
QString LegacyTempFolder();
// Moves a file an earlier version left in LegacyTempFolder() to `newPath` (mode 0600) when it is a
// plain file of this user's; when `newPath` already exists it is kept and the old file removed.
// True when the old file was moved or removed.
bool AdoptLegacyFile(const QString &oldPath, const QString &newPath);
// Creates a new empty file "tmpXXXXXX" (plus suffix) in the temp folder, readable only by the
// user, and returns its path; empty on failure. The caller deletes it.
QString MakeTempFile(const QString &suffix = QString());
// The user's configuration folder for the launcher (created on demand), trailing '/'.
QString ConfigFolder();

} // namespace platform
