#pragma once
// Files we later trust are written whole or not at all. The content goes to a temporary file
// beside the target; every write is checked (a short write is an error, as a full disk or a
// file-size limit gives it); before the temporary file takes the target's name, its size on
// disk and, when one is given, the digest of what was written must be right. Otherwise the
// temporary file goes and the old target stays as it was.
#include <QByteArrayView>
#include <QString>

namespace platform {

// Writes `bytes` as the new content of `target`. False, with the reason, when it could not be
// written whole; `target` is untouched then.
bool WriteFileWhole(const QString &target, QByteArrayView bytes, QString *error = nullptr);

struct TCopyCheck {
    // MD5 (32 hexadecimal digits, letter case aside) the copy must have; empty: not compared.
    QString Md5;
    // The copy takes the source's permissions (else those of the file it replaces, or the
    // usual ones for a new file).
    bool KeepPermissions = false;
};

// Copies `source` over `target` whole: the copy must have the size the source had when it was
// opened and, when `check.Md5` is set, that digest. False, with the reason, otherwise; `target`
// is untouched then.
bool CopyFileWhole(const QString &source, const QString &target, const TCopyCheck &check = {},
                   QString *error = nullptr);

} // namespace platform
