#include "archive/unpack.h"

#include "archive/archive.h"

namespace vantor {

bool UnpackArchive(const QString &archive, const QString &folder, std::vector<TUnpackedEntry> &entries, QString &error)
{
    entries.clear();
    // The update tools' archives are RAR files; a zip file is taken too.
    QList<TArchiveEntry> listed;
    TArchiveKind kind = TArchiveKind::akRar;
    QString rarError;
    if (!ListArchive(archive, kind, &listed, &rarError)) {
        kind = TArchiveKind::akZip;
        listed.clear();
        if (!ListArchive(archive, kind, &listed, &error)) {
            error = QStringLiteral("%1 (as RAR: %2)").arg(error, rarError);
            return false;
        }
    }
    entries.reserve(listed.size());
    for (const TArchiveEntry &e : listed)
        entries.push_back({e.Name, e.Folder});
    return ExtractArchive(archive, kind, folder, {}, &error);
}

} // namespace vantor
