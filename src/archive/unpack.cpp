/*
 * Lists an archive as RAR and, failing that, as zip, then extracts it with whichever reader listed
 * it; the result carries the listed entries and any failure reason.
 */
#include "archive/unpack.h"

#include "archive/archive.h"

namespace vantor {

TUnpackResult UnpackArchive(const QString &archive, const QString &folder)
{
    TUnpackResult result;
    // The update tools' archives are RAR files; a zip file is taken too.
    QList<TArchiveEntry> listed;
    TArchiveKind kind = TArchiveKind::akRar;
    QString rarError;
    if (!ListArchive(archive, kind, &listed, &rarError)) {
        kind = TArchiveKind::akZip;
        listed.clear();
        QString zipError;
        if (!ListArchive(archive, kind, &listed, &zipError)) {
            // Both reasons are returned, the zip one first.
            result.Reason = QStringLiteral("%1 (as RAR: %2)").arg(zipError, rarError);
            return result;
        }
    }
    result.Entries.reserve(listed.size());
    for (const TArchiveEntry &e : listed)
        result.Entries.push_back({e.Name, e.Folder});
    QString error;
    if (!ExtractArchive(archive, kind, folder, {}, &error))
        result.Reason = error.isEmpty() ? QStringLiteral("cannot unpack") : error;
    return result;
}

} // namespace vantor
