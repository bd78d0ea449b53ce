/*
 * Renaming without replacing, and copying over a file, for the launcher. RenameNoReplace prefers
 * the kernel's atomic no-replace rename and falls back to a check followed by a plain rename.
 * CopyFileReplace hands the copy to CopyFileWhole.
 */
#include "platform/fileops.h"

#include "platform/wholefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace platform {

bool RenameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
#if defined(RENAME_NOREPLACE)
    // RENAME_NOREPLACE makes the kernel refuse with EEXIST when `to` exists, so the check and the
    // rename happen as one step.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only EINVAL and ENOSYS mean the file system or kernel lacks the flag. Any other error,
    // EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without the atomic form: a check, then the rename.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    // QFileInfo::exists follows links, so a dangling link at `to` reports false. The isSymLink
    // test above catches that case.
    return std::rename(f.constData(), t.constData()) == 0;
}

bool CopyFileReplace(const QString &from, const QString &to, QString *error)
{
    // Only KeepPermissions is set; the other fields keep their defaults.
    TCopyCheck check;
    check.KeepPermissions = true;
    return CopyFileWhole(from, to, check, error);
}

} // namespace platform
