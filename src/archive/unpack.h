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

// Extracts every entry of `archive` below `folder` (created when missing), entries in sub-folders
// with their folders; no entry may leave `folder`. `entries` receives every entry, folders
// included, in archive order. False, with `error` set, when the archive cannot be read or an
// entry cannot be written; nothing of the archive is left in `folder` then.
bool UnpackArchive(const QString &archive, const QString &folder, std::vector<TUnpackedEntry> &entries, QString &error);

} // namespace vantor
