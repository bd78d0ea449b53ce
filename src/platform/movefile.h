#pragma once
#include <QString>

namespace platform {

// Moves `from` over `to` in one step, replacing `to` when it exists; `to` is then either the old
// file or the whole new one. Both lie on one volume. Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH (returns only once the move is on disk).
// POSIX: rename(2), then the folder synced. False, with the reason, when it cannot be done.
bool MoveFileReplace(const QString &from, const QString &to, QString *error = nullptr);

} // namespace platform
