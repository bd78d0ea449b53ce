/*
 * Works out how much of a launcher file is the executable and writes a packed copy: the launcher
 * bytes, an optional skin block, then the enciphered identity record and its trailer.
 * ExecutableExtent reads ELF or PE headers to find how far their described content reaches. For an
 * unmarked file, PlainLauncherSize takes the whole file and uses that extent only to detect
 * truncation. For a file that already ends in a trailer, it reads the record and trusts the stored
 * original size only when skin offsets, record position and extent all agree with it. PackLauncher
 * copies that many bytes through a QSaveFile, and InspectLauncher only reads the record back.
 */
#include "format/packer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace pack {
namespace {

// Always returns false, so bool functions can return Fail(...) directly. Optional-returning
// callers call it and then return nullopt. A null error pointer drops the message.
bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Reads `n` bytes at `at`; false when the file is shorter.
bool ReadAt(QIODevice &f, qint64 at, char *out, qint64 n)
{
    // Negative offsets are refused before seeking. A short read counts as failure, which the table
    // loops below use to stop at a table running past the end of the file.
    return at >= 0 && f.seek(at) && f.read(out, n) == n;
}

// Fixed-width integers of either byte order.
class Fields {
public:
    // Reads at byte offsets into a header buffer the caller has already filled, with no bounds
    // check, so each offset plus width must lie inside that buffer. Results are widened to quint64
    // so 32- and 64-bit ELF fields share one code path.
    Fields(const char *data, bool big) : FData(data), FBig(big) {}
    quint64 U16(int at) const
    {
        return FBig ? qFromBigEndian<quint16>(FData + at) : qFromLittleEndian<quint16>(FData + at);
    }
    quint64 U32(int at) const
    {
        return FBig ? qFromBigEndian<quint32>(FData + at) : qFromLittleEndian<quint32>(FData + at);
    }
    quint64 U64(int at) const
    {
        return FBig ? qFromBigEndian<quint64>(FData + at) : qFromLittleEndian<quint64>(FData + at);
    }

private:
    const char *FData;
    bool FBig;
};

// The end of a table of `count` entries of `size` bytes at `offset`, or nullopt past any sane file.
std::optional<quint64> TableEnd(quint64 offset, quint64 count, quint64 size)
{
    const quint64 bytes = count * size; // both at most 16 bits wide
    // Bounding offset by four times kMaxLauncherSize and the size by kMaxLauncherSize keeps the
    // sum small. A table outside those bounds rejects the file instead of producing a huge extent.
    if (offset > quint64(kMaxLauncherSize) * 4 || bytes > quint64(kMaxLauncherSize))
        return std::nullopt;
    return offset + bytes;
}

std::optional<qint64> ElfExtent(QIODevice &f, const char *ident, QString *error)
{
    // ELF identification bytes: class 1 is 32-bit and 2 is 64-bit; data 1 is little-endian and 2
    // is big-endian.
    constexpr int kElfClass = 4, kElfData = 5;
    constexpr quint64 kExec = 2, kDyn = 3; // executables and position-independent executables
    constexpr quint64 kNoBits = 8;         // a section without bytes in the file
    const bool is64 = ident[kElfClass] == 2;
    if ((ident[kElfClass] != 1 && !is64) || (ident[kElfData] != 1 && ident[kElfData] != 2)) {
        Fail(error, QStringLiteral("an ELF file of unknown class or byte order"));
        return std::nullopt;
    }
    const bool big = ident[kElfData] == 2;
    char h[64];
    // The header is 52 bytes in ELF32 and 64 in ELF64, and h has room for the larger.
    if (!ReadAt(f, 0, h, is64 ? 64 : 52)) {
        Fail(error, QStringLiteral("an ELF header cut short"));
        return std::nullopt;
    }
    const Fields e(h, big);
    // e_type at offset 16. Relocatable objects, core files and other types are refused.
    const quint64 type = e.U16(16);
    if (type != kExec && type != kDyn) {
        Fail(error, QStringLiteral("an ELF file that is no executable (type %1)").arg(type));
        return std::nullopt;
    }
    const quint64 phoff = is64 ? e.U64(32) : e.U32(28);
    const quint64 shoff = is64 ? e.U64(40) : e.U32(32);
    const quint64 ehsize = e.U16(is64 ? 52 : 40);
    const quint64 phentsize = e.U16(is64 ? 54 : 42), phnum = e.U16(is64 ? 56 : 44);
    const quint64 shentsize = e.U16(is64 ? 58 : 46), shnum = e.U16(is64 ? 60 : 48);
    // These are the smallest program and section header entries for each class. Only this many
    // bytes are read per entry, so a smaller declared entry size is refused. Larger sizes are
    // accepted and only change the stride between entries.
    const quint64 minPh = is64 ? 56 : 32, minSh = is64 ? 64 : 40;
    if ((phnum && phentsize < minPh) || (shnum && shentsize < minSh)) {
        Fail(error, QStringLiteral("an ELF file with malformed tables"));
        return std::nullopt;
    }
    // The extent grows to the end of the header, of both tables, and of every segment and
    // section's file bytes. For example, a 64-bit file with 30 section headers of 64 bytes at
    // 10000 reaches at least 11920.
    quint64 end = ehsize;
    const auto phEnd = TableEnd(phoff, phnum, phentsize);
    const auto shEnd = TableEnd(shoff, shnum, shentsize);
    if (!phEnd || !shEnd) {
        Fail(error, QStringLiteral("an ELF file whose tables lie past any launcher"));
        return std::nullopt;
    }
    end = std::max({end, *phEnd, *shEnd});
    char entry[64];
    for (quint64 i = 0; i < phnum; ++i) {
        if (!ReadAt(f, qint64(phoff + i * phentsize), entry, qint64(minPh)))
            break; // the table itself lies past the end: the extent says so
        const Fields p(entry, big);
        const quint64 offset = is64 ? p.U64(8) : p.U32(4);
        const quint64 filesz = is64 ? p.U64(32) : p.U32(16);
        // Each field is bounded the same way as in TableEnd, so offset + filesz cannot wrap.
        if (offset > quint64(kMaxLauncherSize) * 4 || filesz > quint64(kMaxLauncherSize) * 4) {
            Fail(error, QStringLiteral("an ELF segment past any launcher"));
            return std::nullopt;
        }
        end = std::max(end, offset + filesz);
    }
    for (quint64 i = 0; i < shnum; ++i) {
        if (!ReadAt(f, qint64(shoff + i * shentsize), entry, qint64(minSh)))
            break;
        const Fields s(entry, big);
        // SHT_NOBITS sections such as .bss occupy no file bytes, and their offset and size would
        // overstate the extent.
        if (s.U32(4) == kNoBits)
            continue;
        const quint64 offset = is64 ? s.U64(24) : s.U32(16);
        const quint64 size = is64 ? s.U64(32) : s.U32(20);
        if (offset > quint64(kMaxLauncherSize) * 4 || size > quint64(kMaxLauncherSize) * 4) {
            Fail(error, QStringLiteral("an ELF section past any launcher"));
            return std::nullopt;
        }
        end = std::max(end, offset + size);
    }
    // The result may exceed the file size when the file is truncated; PlainLauncherSize compares
    // it.
    return qint64(end);
}

std::optional<qint64> PeExtent(QIODevice &f, QString *error)
{
    constexpr int kLfanew = 0x3C, kCoffSize = 20, kSectionSize = 40;
    char dw[4];
    // e_lfanew at 0x3C holds the offset of the PE signature.
    if (!ReadAt(f, kLfanew, dw, 4)) {
        Fail(error, QStringLiteral("an MZ header cut short"));
        return std::nullopt;
    }
    const quint64 pe = qFromLittleEndian<quint32>(dw);
    char coff[4 + kCoffSize];
    // The offset is bounded before seeking. coff holds the 4-byte signature plus the 20-byte COFF
    // file header.
    if (pe > quint64(kMaxLauncherSize) || !ReadAt(f, qint64(pe), coff, sizeof coff) ||
        QByteArrayView(coff, 4) != QByteArrayView("PE\0\0", 4)) {
        Fail(error, QStringLiteral("an MZ file without a PE header"));
        return std::nullopt;
    }
    // NumberOfSections sits 2 bytes into the file header (coff + 6), and SizeOfOptionalHeader sits
    // 16 bytes in (coff + 20).
    const quint64 sections = qFromLittleEndian<quint16>(coff + 6);
    const quint64 optionalSize = qFromLittleEndian<quint16>(coff + 20);
    char opt[64];
    // 64 bytes reach SizeOfHeaders at offset 60, which has the same position in PE32 and PE32+
    // optional headers.
    if (optionalSize < 64 || !ReadAt(f, qint64(pe + 24), opt, 64)) {
        Fail(error, QStringLiteral("a PE file without its optional header"));
        return std::nullopt;
    }
    const quint64 magic = qFromLittleEndian<quint16>(opt);
    if (magic != 0x10B && magic != 0x20B) {
        Fail(error, QStringLiteral("a PE file of unknown kind (%1)").arg(magic, 0, 16));
        return std::nullopt;
    }
    // The section table follows the optional header directly.
    const quint64 table = pe + 24 + optionalSize;
    // The extent starts at SizeOfHeaders or the end of the section table, whichever is larger. It
    // then covers only section raw data, so appended bytes and a certificate table lie past it.
    quint64 end = std::max<quint64>(qFromLittleEndian<quint32>(opt + 60), table + sections * kSectionSize);
    for (quint64 i = 0; i < sections; ++i) {
        char s[kSectionSize];
        if (!ReadAt(f, qint64(table + i * kSectionSize), s, kSectionSize))
            break; // the table itself lies past the end: the extent says so
        // SizeOfRawData is at 16 and PointerToRawData at 20. Sections with no raw data add
        // nothing.
        const quint64 size = qFromLittleEndian<quint32>(s + 16);
        const quint64 at = qFromLittleEndian<quint32>(s + 20);
        if (size > 0)
            end = std::max(end, at + size);
    }
    return qint64(end);
}

} // namespace

std::optional<qint64> ExecutableExtent(QIODevice &file, QString *error)
{
    char ident[16];
    if (!ReadAt(file, 0, ident, sizeof ident)) {
        Fail(error, QStringLiteral("too short for an executable"));
        return std::nullopt;
    }
    // The file kind is chosen by magic: 0x7F "ELF" for ELF, "MZ" for PE.
    if (QByteArrayView(ident, 4) == QByteArrayView("\x7F"
                                                   "ELF",
                                                   4))
        return ElfExtent(file, ident, error);
    if (ident[0] == 'M' && ident[1] == 'Z')
        return PeExtent(file, error);
    Fail(error, QStringLiteral("neither an ELF nor a PE executable"));
    return std::nullopt;
}

std::optional<QByteArray> ReadInputFile(const QString &path, qint64 maxBytes, const QString &what, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        Fail(error, QStringLiteral("%1 %2: no such file").arg(what, path));
        return std::nullopt;
    }
    if (!info.isFile()) {
        Fail(error, QStringLiteral("%1 %2: not a regular file").arg(what, path));
        return std::nullopt;
    }
    if (info.size() > maxBytes) {
        Fail(error,
             QStringLiteral("%1 %2: %3 bytes, at most %4 are taken").arg(what, path).arg(info.size()).arg(maxBytes));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(error, QStringLiteral("%1 %2: %3").arg(what, path, f.errorString()));
        return std::nullopt;
    }
    // Reading one byte more than allowed catches a file that grew after the size check: with
    // maxBytes 100, a 101-byte read is refused.
    QByteArray bytes = f.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        Fail(error, QStringLiteral("%1 %2: grew past %3 bytes while it was read").arg(what, path).arg(maxBytes));
        return std::nullopt;
    }
    return bytes;
}

bool CheckOutputPath(const QString &path, QString *error)
{
    const QFileInfo info(path);
    // A missing path or an existing regular file passes; a directory or other non-file is refused.
    if (info.exists() && !info.isFile())
        return Fail(error, QStringLiteral("%1: exists and is not a regular file; the output replaces only a "
                                          "regular file or takes a new name")
                               .arg(path));
    return true;
}

std::optional<qint64> PlainLauncherSize(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        Fail(error, QStringLiteral("%1: no such file").arg(path));
        return std::nullopt;
    }
    if (!info.isFile()) {
        Fail(error, QStringLiteral("%1: not a regular file").arg(path));
        return std::nullopt;
    }
    if (info.size() > kMaxLauncherSize) {
        Fail(error, QStringLiteral("%1: %2 bytes, larger than any launcher (%3)")
                        .arg(path)
                        .arg(info.size())
                        .arg(kMaxLauncherSize));
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(error, QStringLiteral("%1: %2").arg(path, f.errorString()));
        return std::nullopt;
    }
    QString why;
    const auto extent = ExecutableExtent(f, &why);
    if (!extent) {
        Fail(error, QStringLiteral("%1 is not a launcher: %2").arg(path, why));
        return std::nullopt;
    }

    // A packed copy ends with the trailer marker (before a certificate table, when signed).
    const qint64 distance = vantor::ComputeTrailerDistance(f);
    // ComputeTrailerDistance gives 0 for an unsigned or unmarked file, so the last 8 bytes are
    // checked. For a 500000-byte signed file with distance 8000, the trailer is read at 491992.
    const qint64 trailerAt = f.size() - vantor::kTrailerSize - distance;
    char trailer[vantor::kTrailerSize];
    const bool marked = ReadAt(f, trailerAt, trailer, vantor::kTrailerSize) &&
                        qFromLittleEndian<quint32>(trailer + 4) == vantor::kTrailerMarker;
    if (!marked) {
        // An unmarked file is taken whole, including any bytes past the extent. It is refused only
        // when its headers describe more bytes than it has.
        if (*extent > f.size()) {
            Fail(error, QStringLiteral("%1 is cut short: its headers describe %2 bytes, the file has %3")
                            .arg(path)
                            .arg(*extent)
                            .arg(f.size()));
            return std::nullopt;
        }
        return f.size();
    }

    // Repacking: the launcher as built is cut out again. A wrong cut would throw the program
    // away, so the stored size must agree with everything else the copy says about itself.
    vantor::RecordLocation where;
    // The record is read again by path while f stays open.
    const auto record = vantor::ReadRecordFile(path, &why, &where);
    if (!record) {
        Fail(error, QStringLiteral("%1 carries an identity record that cannot be read (%2); pack the plain "
                                   "launcher instead")
                        .arg(path, why));
        return std::nullopt;
    }
    const qint64 stored = where.originalSize;
    const bool skin = record->nSkinSize > 0;
    // The packed data began at the skin block when there is one, otherwise at the record.
    const qint64 appendedAt = skin ? qint64(record->nSkinOffset) : where.recordOffset;
    QString disagreement;
    // All three checks must pass. For example, stored 400000 with a 20000-byte skin at 400000 and
    // the record at 420000 agrees, but an extent of 410000 would still be refused.
    if (stored != appendedAt)
        disagreement = skin ? QStringLiteral("the skin block starts at %1").arg(appendedAt)
                            : QStringLiteral("the record starts at %1").arg(appendedAt);
    else if (skin && qint64(record->nSkinOffset) + record->nSkinSize != where.recordOffset)
        disagreement = QStringLiteral("the skin block (%1 bytes at %2) does not end where the record starts (%3)")
                           .arg(record->nSkinSize)
                           .arg(record->nSkinOffset)
                           .arg(where.recordOffset);
    else if (*extent > stored)
        disagreement = QStringLiteral("the executable's own headers describe %1 bytes").arg(*extent);
    if (!disagreement.isEmpty()) {
        Fail(error, QStringLiteral("%1: the stored size of the launcher as built (%2 bytes) disagrees with the "
                                   "copy: %3; refusing to cut it (pack the plain launcher instead)")
                        .arg(path)
                        .arg(stored)
                        .arg(disagreement));
        return std::nullopt;
    }
    return stored;
}

bool PackLauncher(const PackInput &in, QString *error)
{
    const auto plainSize = PlainLauncherSize(in.launcher, error);
    if (!plainSize)
        return false;
    if (!CheckOutputPath(in.out, error))
        return false;
    vantor::TExecutableStructure record = in.identity;
    if (in.skinBlock) {
        // nSkinOffset and nSkinSize are qint32, so the skin's end must fit in that range.
        if (*plainSize + in.skinBlock->size() > std::numeric_limits<qint32>::max())
            return Fail(error, QStringLiteral("launcher and skin together exceed 2 GiB"));
        record.nSkinOffset = qint32(*plainSize);
        record.nSkinSize = qint32(in.skinBlock->size());
    } else {
        // The copy carries no skin block (one it had was cut off with its record).
        record.nSkinOffset = 0;
        record.nSkinSize = 0;
    }
    QByteArray tail;
    // BuildRecordTail throws std::length_error when a text field is over its capacity. That
    // becomes an error message and nothing is written.
    try {
        tail = vantor::BuildRecordTail(record, quint32(*plainSize));
    } catch (const std::exception &e) {
        return Fail(error, QString::fromLocal8Bit(e.what()));
    }

    QFile launcher(in.launcher);
    if (!launcher.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("%1: %2").arg(in.launcher, launcher.errorString()));
    // The output gets the launcher's permissions, such as its executable bits.
    const auto permissions = launcher.permissions();
    // A temporary file beside OUT that replaces it on commit: OUT is never seen half written, and
    // OUT may be the launcher being read.
    QSaveFile out(in.out);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("%1: %2").arg(in.out, out.errorString()));
    constexpr qint64 kPiece = 1 << 20;
    // The launcher is copied in 1 MiB pieces up to plainSize. An empty read means the launcher
    // shrank or failed. cancelWriting discards the temporary file, so OUT stays as it was.
    for (qint64 copied = 0; copied < *plainSize;) {
        const QByteArray piece = launcher.read(std::min(kPiece, *plainSize - copied));
        if (piece.isEmpty() || out.write(piece) != piece.size()) {
            out.cancelWriting();
            return Fail(error, QStringLiteral("%1: copying %2 failed: %3")
                                   .arg(in.out, in.launcher, out.error() ? out.errorString() : launcher.errorString()));
        }
        copied += piece.size();
    }
    // The order matches the stored offsets: the skin block starts exactly at plainSize
    // (nSkinOffset), and the record and trailer follow it.
    if ((in.skinBlock && out.write(*in.skinBlock) != in.skinBlock->size()) || out.write(tail) != tail.size()) {
        out.cancelWriting();
        return Fail(error, QStringLiteral("%1: %2").arg(in.out, out.errorString()));
    }
    out.setPermissions(permissions);
    // commit puts the finished file in place of OUT; until then OUT keeps its old contents.
    if (!out.commit())
        return Fail(error, QStringLiteral("%1: %2").arg(in.out, out.errorString()));
    return true;
}

std::optional<Inspection> InspectLauncher(const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        Fail(error, QFileInfo::exists(path) ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
        return std::nullopt;
    }
    vantor::RecordLocation where;
    auto rec = vantor::ReadRecordFile(path, error, &where);
    if (!rec)
        return std::nullopt;
    Inspection r;
    r.record = *rec;
    r.recordOffset = where.recordOffset;
    r.originalSize = where.originalSize;
    // True only for a non-empty skin whose end lies within the file. For example, 20000 bytes at
    // 400000 needs at least 420000 bytes, summed in qint64 so it cannot overflow.
    r.skinInsideFile = rec->nSkinSize > 0 && rec->nSkinOffset >= 0 &&
                       qint64(rec->nSkinOffset) + rec->nSkinSize <= QFileInfo(path).size();
    return r;
}

} // namespace pack
