#pragma once
// The one place where the update tools and the self-update reach the archive readers: list an
// archive and extract all of its entries below a folder.
#include <QString>

#include <vector>

namespace vantor {

struct TUnpackedEntry {
    QString Name; // path inside the archive, '/' between folders, no leading '/'
    bool Folder = false;
};

struct TUnpackResult {
    std::vector<TUnpackedEntry> Entries; // every entry listed, folders included, in archive order
    QString Reason;                      // why the archive could not be read or unpacked
    bool Ok() const { return Reason.isEmpty(); }
};

// Extracts every entry of `archive` below `folder` (created when missing), entries in sub-folders
// with their folders; no entry may leave `folder`. Fails, with the reason, when the archive cannot
// be read or an entry cannot be written; nothing of the archive is left in `folder` then (the
// entries listed before the failure are still reported).
TUnpackResult UnpackArchive(const QString &archive, const QString &folder);

} // namespace vantor
