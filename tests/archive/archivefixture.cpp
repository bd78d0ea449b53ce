/*
 * Builds zip, RAR 4 and RAR 5 archives in memory from a list of ArchiveEntry values. Small helpers
 * append little-endian fields, RAR 5 variable-length integers, zlib CRC-32 sums and raw deflate
 * streams. Each Make function walks the entries in order, writing a header per entry followed by
 * its bytes, then a closing record. Entry fields set flags and content directly, so badCrc,
 * declaredSize and the link kinds produce headers that disagree with the data on purpose.
 */
#include "archivefixture.h"

#include <zlib.h>

namespace fixture {
namespace {

// 2021-06-01 12:00:00 as MS-DOS date and time.
constexpr uint16_t kDosTime = (12 << 11);
constexpr uint16_t kDosDate = ((2021 - 1980) << 9) | (6 << 5) | 1;
// Seconds since the Unix epoch, written raw as the RAR 5 modification time; zip and RAR 4 use the
// DOS pair above instead.
constexpr uint32_t kUnixTime = 1622548800;

// Writes the low 16 bits of v, least significant byte first, because the fields of all three
// formats are little-endian; any higher bits are dropped.
void Put16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Two little-endian halves, low half first: 0x04034b50 becomes the bytes 50 4b 03 04.
void Put32(QByteArray &b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Seven bits per byte, low group first, with the top bit set on every byte except the last. For
// 300 the loop writes 0xAC (0x2C plus the continuation bit) and then 0x02. Zero still writes one
// byte, because the loop test comes after the body.
void PutVint(QByteArray &b, uint64_t v)
{
    do {
        uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v)
            byte |= 0x80;
        b.append(char(byte));
    } while (v);
}

uint32_t Crc(const QByteArray &b)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
}

QByteArray RawDeflate(const QByteArray &in)
{
    z_stream z{};
    // Window bits of -15 make zlib emit raw deflate with no zlib header or trailer, which is what
    // zip method 8 stores.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus some slack sizes the buffer so the single Z_FINISH call can complete the
    // stream; total_out then trims the buffer to the real length.
    QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// The file types of a zip entry's Unix mode: the format's values, whatever system writes it.
constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kUnixFile = 0100000;
constexpr uint32_t kUnixLink = 0120000;

// Builds the Unix st_mode that both zip and RAR store. Folders keep their mode when any permission
// bit is set and get 0755 otherwise, so mode 0 gives 040755 and 0644 gives 040644. Symlinks always
// get 0777, whatever e.mode says. Files and hard links pass e.mode through unmasked.
uint32_t UnixMode(const ArchiveEntry &e)
{
    switch (e.kind) {
    case EntryKind::Folder:
        return kUnixFolder | (e.mode & 07777 ? e.mode : 0755);
    case EntryKind::Symlink:
        return kUnixLink | 0777;
    default:
        return kUnixFile | e.mode;
    }
}

} // namespace

// Each entry's local header and bytes go straight to out, while its central record builds up in a
// separate buffer. The local header's offset is taken before that header is written. The directory
// is appended only after every entry, and the end record then points back at it. Counts and sizes
// are cut to their 16- and 32-bit fields without checks.
QByteArray MakeZip(const QList<ArchiveEntry> &entries)
{
    QByteArray out, central;
    for (const ArchiveEntry &e : entries) {
        // Deflate is honoured only for plain files; folders and links are always stored.
        const bool deflated = e.deflate && e.kind == EntryKind::File;
        const QByteArray stored = deflated ? RawDeflate(e.data) : e.data;
        // The sum covers the uncompressed data. XORing it with a fixed nonzero pattern guarantees
        // a mismatch when badCrc is set.
        const uint32_t crc = Crc(e.data) ^ (e.badCrc ? 0x5A5A5A5A : 0);
        const uint16_t flags = e.utf8Flag ? 0x0800 : 0;
        const uint16_t method = deflated ? 8 : 0;
        const uint32_t offset = uint32_t(out.size());
        // Zip64: both 32-bit sizes say "see the extra field", which holds the 64-bit ones.
        const bool zip64 = e.declaredSize >= 0;
        QByteArray extra;
        // Zip64 extra block: tag 1 and a 16-byte payload holding the declared uncompressed size
        // and the real stored size, each as two 32-bit halves. A declaredSize of 0x100000000 goes
        // in as low 0, high 1. The same block is written into both the local and the central
        // header.
        if (zip64) {
            Put16(extra, 0x0001);
            Put16(extra, 16);
            Put32(extra, uint32_t(uint64_t(e.declaredSize) & 0xFFFFFFFF));
            Put32(extra, uint32_t(uint64_t(e.declaredSize) >> 32));
            Put32(extra, uint32_t(stored.size()));
            Put32(extra, 0);
        }
        // Version 45 when zip64 is used, 20 otherwise; this value also fills both version fields
        // of the central record.
        const uint16_t version = zip64 ? 45 : 20;
        const uint32_t storedField = zip64 ? 0xFFFFFFFF : uint32_t(stored.size());
        const uint32_t sizeField = zip64 ? 0xFFFFFFFF : uint32_t(e.data.size());

        Put32(out, 0x04034b50);
        Put16(out, version);
        Put16(out, flags);
        Put16(out, method);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, crc);
        Put32(out, storedField);
        Put32(out, sizeField);
        Put16(out, uint16_t(e.name.size()));
        Put16(out, uint16_t(extra.size()));
        out += e.name;
        out += extra;
        out += stored;

        Put32(central, 0x02014b50);
        Put16(central, (3 << 8) | version); // made on Unix: the external attributes carry the mode
        Put16(central, version);
        Put16(central, flags);
        Put16(central, method);
        Put16(central, kDosTime);
        Put16(central, kDosDate);
        Put32(central, crc);
        Put32(central, storedField);
        Put32(central, sizeField);
        Put16(central, uint16_t(e.name.size()));
        Put16(central, uint16_t(extra.size()));
        // Comment length, starting disk and internal attributes, all zero.
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        // The Unix mode goes in the high half of the external attributes; folders also set the DOS
        // directory bit 0x10 in the low half.
        Put32(central, (UnixMode(e) << 16) | (e.kind == EntryKind::Folder ? 0x10 : 0));
        Put32(central, offset);
        central += e.name;
        central += extra;
    }
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    // End of central directory: a single disk, entry counts for this disk and in total, the
    // directory's size and offset, and no comment.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint16_t(entries.size()));
    Put16(out, uint16_t(entries.size()));
    Put32(out, uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// Writes the marker, a main header, one file header per entry followed by its bytes, and an end
// block. Each block is prefixed by the low 16 bits of the CRC-32 of the rest of the block. Data is
// stored unchanged and declaredSize is ignored here. A link's target is written as its data, and
// its only mark is the mode from UnixMode.
QByteArray MakeRar4(const QList<ArchiveEntry> &entries)
{
    auto block = [](QByteArray body) { // body starts at HEAD_TYPE
        QByteArray b;
        Put16(b, Crc(body) & 0xFFFF);
        return b + body;
    };
    QByteArray out = QByteArray::fromRawData("Rar!\x1a\x07\x00", 7);
    // fromRawData wraps the literal without copying; detach gives out a buffer of its own before
    // anything is appended.
    out.detach();
    {
        QByteArray main;
        main.append(char(0x73));
        Put16(main, 0);
        // Header size 13: CRC 2, type 1, flags 2, size 2, and six reserved bytes.
        Put16(main, 13);
        Put16(main, 0);
        Put32(main, 0);
        out += block(main);
    }
    for (const ArchiveEntry &e : entries) {
        bool ascii = true;
        for (char c : e.name)
            ascii = ascii && uchar(c) < 0x80;
        const QByteArray data = e.kind == EntryKind::Folder ? QByteArray() : e.data;
        uint16_t flags = 0x8000; // data follows the header
        if (!ascii)
            flags |= 0x0200; // Unicode name: the name bytes are UTF-8 when they hold no NUL
        if (e.kind == EntryKind::Folder)
            flags |= 0x00E0;
        QByteArray h;
        h.append(char(0x74));
        Put16(h, flags);
        // Seven bytes of common block header plus 25 bytes of fixed file fields (4+4 sizes, 1
        // host, 4 CRC, 4 time, 1 version, 1 method, 2 name length, 4 attributes), then the name. A
        // 5-byte name gives 37.
        Put16(h, uint16_t(7 + 25 + e.name.size()));
        Put32(h, uint32_t(data.size()));
        Put32(h, uint32_t(data.size()));
        h.append(char(3)); // Unix
        Put32(h, Crc(data) ^ (e.badCrc ? 0x5A5A5A5A : 0));
        Put32(h, (uint32_t(kDosDate) << 16) | kDosTime);
        h.append(char(20));
        h.append(char(0x30)); // stored
        Put16(h, uint16_t(e.name.size()));
        Put32(h, UnixMode(e));
        h += e.name;
        out += block(h) + data;
    }
    QByteArray end;
    end.append(char(0x7B));
    Put16(end, 0x4000);
    Put16(end, 7);
    out += block(end);
    return out;
}

// Follows the same outline as RAR 4, with RAR 5's variable-length fields: marker, main header, one
// file header per entry plus its data, and an end header. Only files carry data. Links carry their
// target in a redirection record in the extra area. A declaredSize, when set, replaces only the
// unpacked size in the header; the data area is unchanged.
QByteArray MakeRar5(const QList<ArchiveEntry> &entries)
{
    // CRC32 of (header size vint + header), then both.
    auto header = [](const QByteArray &body) {
        // The size vint counts only the body, but the CRC covers the vint and the body together.
        QByteArray sized;
        PutVint(sized, uint64_t(body.size()));
        sized += body;
        QByteArray b;
        Put32(b, Crc(sized));
        return b + sized;
    };
    QByteArray out = QByteArray::fromRawData("Rar!\x1a\x07\x01\x00", 8);
    out.detach();
    {
        QByteArray main;
        PutVint(main, 1); // main archive header
        PutVint(main, 0); // header flags
        PutVint(main, 0); // archive flags
        out += header(main);
    }
    for (const ArchiveEntry &e : entries) {
        const bool link = e.kind == EntryKind::Symlink || e.kind == EntryKind::Hardlink;
        const QByteArray data = e.kind == EntryKind::File ? e.data : QByteArray();
        QByteArray extra;
        if (link) {
            // Redirection record: type 5, redirect kind, flags 0, then the target's length and
            // bytes. The record is prefixed by its own vint size inside the extra area.
            QByteArray rec;
            PutVint(rec, 5);                                    // file system redirection
            PutVint(rec, e.kind == EntryKind::Symlink ? 1 : 4); // Unix symlink, hard link
            PutVint(rec, 0);
            PutVint(rec, uint64_t(e.data.size()));
            rec += e.data;
            PutVint(extra, uint64_t(rec.size()));
            extra += rec;
        }
        QByteArray h;
        PutVint(h, 2); // file header
        uint64_t hflags = 0;
        if (!extra.isEmpty())
            hflags |= 0x0001;
        hflags |= 0x0002; // a data area (possibly empty) is what makes a file header
        PutVint(h, hflags);
        if (!extra.isEmpty())
            PutVint(h, uint64_t(extra.size()));
        PutVint(h, uint64_t(data.size()));
        uint64_t fflags = 0x0002 | 0x0004; // mtime, CRC32
        // Folders get 0x0001 in place of the CRC bit, so the CRC field below is not written for
        // them.
        if (e.kind == EntryKind::Folder)
            fflags = 0x0001 | 0x0002;
        PutVint(h, fflags);
        PutVint(h, uint64_t(e.declaredSize >= 0 ? e.declaredSize : data.size()));
        PutVint(h, UnixMode(e));
        Put32(h, kUnixTime);
        if (fflags & 0x0004)
            Put32(h, Crc(data) ^ (e.badCrc ? 0x5A5A5A5A : 0));
        PutVint(h, 0); // compression: version 0, stored
        PutVint(h, 1); // Unix
        PutVint(h, uint64_t(e.name.size()));
        h += e.name;
        h += extra;
        out += header(h) + data;
    }
    QByteArray end;
    PutVint(end, 5);
    PutVint(end, 0);
    PutVint(end, 0);
    out += header(end);
    return out;
}

} // namespace fixture
