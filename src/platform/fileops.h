#pragma once
// File operations with the semantics the launcher relies on, where Qt's differ.
#include <QString>

namespace platform {

// Renames `from` to `to` only when `to` does not exist; never replaces anything.
bool RenameNoReplace(const QString &from, const QString &to);

// Copies `from` over `to`, replacing it: the copy is written under a temporary name beside `to`
// and renamed over it when complete, so `to` is either the old file or the whole new one. The
// copy keeps `from`'s permissions. False (with the reason) when anything fails.
bool CopyFileReplace(const QString &from, const QString &to, QString *error = nullptr);

} // namespace platform
