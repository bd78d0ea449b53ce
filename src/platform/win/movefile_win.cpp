/*
 * Moves or renames a file in one system call, replacing an existing target and returning only once
 * the move has been written through to disk; on failure the system's error text goes into error
 * when one is given.
 */
#include "platform/movefile.h"

#include "platform/process.h"

#include <QDir>

#include <windows.h>

namespace platform {

bool MoveFileReplace(const QString &from, const QString &to, QString *error)
{
    const std::wstring f = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring t = QDir::toNativeSeparators(to).toStdWString();
    if (::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = SystemErrorText(int(::GetLastError()));
    return false;
}

} // namespace platform
