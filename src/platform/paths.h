#pragma once
#include <QString>

namespace platform {

// Full path of the running executable, as run (symlinks not resolved).
QString ExecutablePath();
// Folder of the running executable with a trailing '/'.
QString ExecutableDir();
// The user's temporary folder with a trailing '/'; empty when it cannot be determined.
QString TempFolder();
// Creates a new empty file "tmpXXXXXX" (plus suffix) in the temp folder and returns its path;
// empty on failure. The caller deletes it.
QString MakeTempFile(const QString &suffix = QString());
// The user's configuration folder for the launcher (created on demand), trailing '/'.
QString ConfigFolder();

} // namespace platform
