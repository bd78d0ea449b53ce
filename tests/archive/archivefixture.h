#pragma once
// Writers of small archives for the tests: zip (stored or deflated) and stored RAR 4 and RAR 5,
// byte by byte from the published formats, with full control over names, flags and entry kinds
// (so hostile entries can be made, which real archivers refuse to write).
#include <QByteArray>
#include <QList>

#include <cstdint>

namespace fixture {

enum class EntryKind { File, Folder, Symlink, Hardlink };

struct ArchiveEntry {
    QByteArray name; // stored bytes, as they go into the archive
    QByteArray data; // file contents, or the target of a link
    EntryKind kind = EntryKind::File;
    uint32_t mode = 0644; // permission bits (Unix hosts)
    bool utf8Flag = true; // zip: general purpose bit 11 (name is UTF-8)
    bool deflate = false; // zip: method 8 instead of stored
    bool badCrc = false;  // store a wrong CRC for the data
    // The uncompressed size the headers declare, when it is to differ from the data's: zip puts
    // it in zip64 extra fields (local and central), RAR 5 in the file header. -1: the real size.
    qint64 declaredSize = -1;
};

QByteArray MakeZip(const QList<ArchiveEntry> &entries);
// Stored RAR 4 (host Unix). Names go as UTF-8 with the Unicode flag when they are not ASCII.
QByteArray MakeRar4(const QList<ArchiveEntry> &entries);
// Stored RAR 5 (host Unix); links use the file-system redirection record.
QByteArray MakeRar5(const QList<ArchiveEntry> &entries);

} // namespace fixture
