/*
 * Extracts the version strings of a PE executable, reading only the bytes it needs through a
 * bounds-checked reader. ReadPeVersionStrings walks the DOS header, PE signature, COFF header and
 * optional header to the resource data directory. It builds the section list that TPeFile uses to
 * map RVAs to file offsets, then descends the resource tree: type 16, then the first name, then
 * the first language, down to the data entry. The bytes found there go to ParseVersionResource,
 * which parses the nested VS_VERSIONINFO blocks and reads the StringFileInfo table named by the
 * first Translation.
 */
#include "install/peversion.h"

#include <QList>
#include <QtEndian>

namespace vantor {
namespace {

constexpr qint64 kDosHeaderSize = 64;
constexpr qint64 kPeOffsetField = 0x3C;
// Caps on offsets, section count, directory entries and block nesting keep a corrupt file from
// causing huge reads or deep recursion.
constexpr qint64 kMaxPeOffset = 16 * 1024 * 1024;
constexpr int kCoffHeaderSize = 20;
constexpr int kMaxSections = 96;
constexpr int kSectionHeaderSize = 40;
constexpr int kResourceDirectoryIndex = 2;
constexpr quint32 kVersionResourceType = 16;
constexpr int kMaxDirectoryEntries = 4096;
constexpr int kMaxDepth = 16;

struct TSection {
    quint32 virtualSize, virtualAddress, rawSize, rawOffset;
};

class TPeFile {
public:
    explicit TPeFile(QIODevice &f) : FFile(f), FSize(f.size()) {}

    // `size` bytes at `offset`, or nullopt when they are not all in the file.
    std::optional<QByteArray> Read(qint64 offset, qint64 size)
    {
        // Written as size > FSize - offset rather than offset + size > FSize; since offset is
        // already known to be at most FSize, the subtraction cannot overflow.
        if (offset < 0 || size < 0 || offset > FSize || size > FSize - offset || !FFile.seek(offset))
            return std::nullopt;
        QByteArray b = FFile.read(size);
        if (b.size() != size)
            return std::nullopt;
        return b;
    }

    std::optional<qint64> RvaToOffset(quint32 rva, quint32 length) const
    {
        for (const TSection &s : FSections) {
            // The span is the larger of the virtual and raw sizes, so an RVA counts as inside the
            // section if either size covers it.
            const quint64 span = qMax(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && quint64(rva) + length <= quint64(s.virtualAddress) + span) {
                const quint64 within = rva - s.virtualAddress;
                // Example: a section at RVA 0x1000 with virtual size 0x1000 and raw size 0x200. An
                // rva of 0x1180 with length 16 gives within 0x180, which fits, so the offset is
                // rawOffset + 0x180. An rva of 0x1300 lies in virtual space only, so the lookup
                // fails.
                if (within + length > s.rawSize)
                    return std::nullopt; // not backed by file data
                return qint64(s.rawOffset) + qint64(within);
            }
        }
        return std::nullopt;
    }

    QList<TSection> FSections;

private:
    QIODevice &FFile;
    qint64 FSize;
};

quint16 U16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

struct TDirEntry {
    quint32 name;   // id, or a name offset with the high bit
    quint32 offset; // relative to the resource directory; high bit: sub-directory
};

// ---- VS_VERSIONINFO blocks

struct TBlock {
    QString key;
    int type = 0;
    QByteArrayView value;
    QList<TBlock> children;
};

qsizetype Align4(qsizetype at)
{
    // Rounds up to the next multiple of 4, so 13 becomes 16 and 16 stays 16; block fields are
    // aligned to 4 bytes from the start of the resource.
    return (at + 3) & ~qsizetype(3);
}

// Parses the block at `at` (offsets relative to the resource's start, which is 4-aligned).
std::optional<TBlock> ParseBlock(QByteArrayView data, qsizetype at, int depth)
{
    // Each block starts with three 16-bit fields: total length, value length and type, where type
    // 1 means text.
    if (depth > kMaxDepth || at < 0 || at + 6 > data.size())
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(data.data());
    const qsizetype length = qFromLittleEndian<quint16>(p + at);
    const qsizetype valueLength = qFromLittleEndian<quint16>(p + at + 2);
    TBlock block;
    block.type = qFromLittleEndian<quint16>(p + at + 4);
    if (length < 6 || at + length > data.size())
        return std::nullopt;
    const qsizetype end = at + length;
    qsizetype pos = at + 6;
    // The key is UTF-16 up to its NUL; a key whose NUL is not found within the block makes the
    // block invalid.
    while (pos + 2 <= end && qFromLittleEndian<quint16>(p + pos) != 0) {
        block.key += QChar(qFromLittleEndian<quint16>(p + pos));
        pos += 2;
    }
    if (pos + 2 > end)
        return std::nullopt;
    pos = Align4(pos + 2);
    // Text values count characters; some tools write bytes. Either way the value ends at the
    // block's end or its NUL.
    const qsizetype valueBytes = block.type == 1 ? valueLength * 2 : valueLength;
    if (valueBytes > 0) {
        if (pos > end)
            return std::nullopt;
        // The slice is clamped to the block's end, but pos still advances by the declared size, so
        // an over-long value leaves no room for children.
        block.value = data.sliced(pos, qMin(valueBytes, end - pos));
        pos = Align4(pos + valueBytes);
    }
    while (pos + 6 <= end) {
        const qsizetype childLength = qFromLittleEndian<quint16>(p + pos);
        // A zero length would never advance pos, so it ends the child list instead of looping
        // forever.
        if (childLength == 0)
            break;
        // Children see the data cut off at the parent's end, so a child cannot claim bytes beyond
        // its parent.
        auto child = ParseBlock(data.first(end), pos, depth + 1);
        if (!child)
            return std::nullopt;
        block.children.append(std::move(*child));
        pos = Align4(pos + childLength);
    }
    return block;
}

const TBlock *Child(const TBlock &b, QStringView key)
{
    for (const TBlock &c : b.children)
        if (c.key.compare(key, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString TextValue(QByteArrayView v)
{
    QString s;
    // Stops at the first NUL or at the last whole UTF-16 unit, so an odd trailing byte is ignored.
    for (qsizetype i = 0; i + 1 < v.size(); i += 2) {
        const char16_t c = qFromLittleEndian<quint16>(v.data() + i);
        if (c == 0)
            break;
        s += QChar(c);
    }
    return s;
}

bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

std::optional<QMap<QString, QString>> ParseVersionResource(QByteArrayView data, QString *error)
{
    const auto root = ParseBlock(data, 0, 0);
    // The root block's key must be exactly VS_VERSION_INFO; the root's own value is not used.
    if (!root || root->key != QLatin1String("VS_VERSION_INFO")) {
        Fail(error, QStringLiteral("malformed version resource"));
        return std::nullopt;
    }
    const TBlock *var = Child(*root, u"VarFileInfo");
    const TBlock *translation = var ? Child(*var, u"Translation") : nullptr;
    if (!translation || translation->value.size() < 4) {
        Fail(error, QStringLiteral("no translation"));
        return std::nullopt;
    }
    const quint16 language = qFromLittleEndian<quint16>(translation->value.data());
    const quint16 codePage = qFromLittleEndian<quint16>(translation->value.data() + 2);
    // Builds the string-table name from the first translation as upper-case hex; for example,
    // language 0x0804 and code page 0x04B0 give "080404B0". Child compares it without regard to
    // case.
    const QString tableKey =
        QStringLiteral("%1%2").arg(language, 4, 16, QLatin1Char('0')).arg(codePage, 4, 16, QLatin1Char('0')).toUpper();
    const TBlock *strings = Child(*root, u"StringFileInfo");
    const TBlock *table = strings ? Child(*strings, tableKey) : nullptr;
    QMap<QString, QString> out;
    if (!table)
        return out; // version information without a table for its translation: no strings
    for (const TBlock &s : table->children)
        out.insert(s.key, TextValue(s.value));
    return out;
}

std::optional<QMap<QString, QString>> ReadPeVersionStrings(QIODevice &file, QString *error)
{
    TPeFile pe(file);
    const auto dos = pe.Read(0, kDosHeaderSize);
    if (!dos || !dos->startsWith("MZ")) {
        Fail(error, QStringLiteral("not a PE file"));
        return std::nullopt;
    }
    // The 32-bit field at 0x3C of the DOS header holds the file offset of the PE signature.
    const quint32 peOffset = U32(*dos, kPeOffsetField);
    if (peOffset > kMaxPeOffset) {
        Fail(error, QStringLiteral("PE header offset out of range"));
        return std::nullopt;
    }
    const auto header = pe.Read(peOffset, 4 + kCoffHeaderSize);
    if (!header || !header->startsWith(QByteArrayView("PE\0\0", 4))) {
        Fail(error, QStringLiteral("no PE signature"));
        return std::nullopt;
    }
    // In the 20-byte COFF header after the 4-byte signature, the section count is at +2 and the
    // optional header size at +16.
    const int sectionCount = U16(*header, 4 + 2);
    const int optionalSize = U16(*header, 4 + 16);
    if (sectionCount > kMaxSections) {
        Fail(error, QStringLiteral("too many sections"));
        return std::nullopt;
    }
    const qint64 optionalAt = qint64(peOffset) + 4 + kCoffHeaderSize;
    const auto optional = pe.Read(optionalAt, optionalSize);
    if (!optional || optional->size() < 2) {
        Fail(error, QStringLiteral("no optional header"));
        return std::nullopt;
    }
    const quint16 magic = U16(*optional, 0);
    // The magic picks the layout: 0x20B (PE32+) holds the data-directory count at 108, 0x10B
    // (PE32) holds it at 92, and any other magic is refused.
    const int countAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : -1;
    if (countAt < 0 || optional->size() < countAt + 4) {
        Fail(error, QStringLiteral("unknown optional header"));
        return std::nullopt;
    }
    const quint32 dirCount = U32(*optional, countAt);
    // Each data directory is 8 bytes (RVA, then size), so the resource entry, index 2, sits 16
    // bytes after the first; for PE32 that is 92 + 4 + 16 = 112.
    const qsizetype resourceEntry = countAt + 4 + kResourceDirectoryIndex * 8;
    if (dirCount <= quint32(kResourceDirectoryIndex) || optional->size() < resourceEntry + 8) {
        Fail(error, QStringLiteral("no resource directory"));
        return std::nullopt;
    }
    const quint32 resourceRva = U32(*optional, resourceEntry);
    const quint32 resourceSize = U32(*optional, resourceEntry + 4);
    if (resourceRva == 0 || resourceSize == 0) {
        Fail(error, QStringLiteral("no resources"));
        return std::nullopt;
    }
    // The section table directly follows the optional header, whose length is its declared size
    // rather than a fixed one.
    const auto table = pe.Read(optionalAt + optionalSize, qint64(sectionCount) * kSectionHeaderSize);
    if (!table) {
        Fail(error, QStringLiteral("section table outside the file"));
        return std::nullopt;
    }
    for (int i = 0; i < sectionCount; ++i) {
        const int at = i * kSectionHeaderSize;
        // Of each 40-byte section header, only VirtualSize (+8), VirtualAddress (+12),
        // SizeOfRawData (+16) and PointerToRawData (+20) are kept.
        pe.FSections.append({U32(*table, at + 8), U32(*table, at + 12), U32(*table, at + 16), U32(*table, at + 20)});
    }

    // One directory's entries; the directory is `offset` bytes into the resource directory.
    auto readDir = [&](quint32 offset) -> std::optional<QList<TDirEntry>> {
        // Offsets at or past resourceSize are refused before mapping, so a directory entry cannot
        // point outside the resource data.
        if (offset >= resourceSize)
            return std::nullopt;
        const auto at = pe.RvaToOffset(resourceRva + offset, 16);
        if (!at)
            return std::nullopt;
        const auto head = pe.Read(*at, 16);
        if (!head)
            return std::nullopt;
        // The named and id entry counts sit at +12 and +14 of the 16-byte directory header; the
        // entries follow it as 8-byte pairs.
        const int count = U16(*head, 12) + U16(*head, 14);
        if (count > kMaxDirectoryEntries)
            return std::nullopt;
        const auto list = pe.Read(*at + 16, qint64(count) * 8);
        if (!list)
            return std::nullopt;
        QList<TDirEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.append({U32(*list, i * 8), U32(*list, i * 8 + 4)});
        return entries;
    };
    auto fail = [&](const char *why) {
        Fail(error, QString::fromLatin1(why));
        return std::nullopt;
    };

    const auto types = readDir(0);
    if (!types)
        return fail("malformed resource directory");
    std::optional<quint32> names;
    for (const TDirEntry &e : *types)
        if (!(e.name & 0x80000000u) && e.name == kVersionResourceType && (e.offset & 0x80000000u))
            names = e.offset & 0x7FFFFFFFu;
    if (!names)
        return fail("no version information");
    const auto nameDir = readDir(*names);
    // Only the first name and the first language are followed. Both levels must be non-empty, the
    // name entry must be a subdirectory, and the language entry must be a data entry.
    if (!nameDir || nameDir->isEmpty() || !(nameDir->first().offset & 0x80000000u))
        return fail("malformed version resource directory");
    const auto langDir = readDir(nameDir->first().offset & 0x7FFFFFFFu);
    if (!langDir || langDir->isEmpty() || (langDir->first().offset & 0x80000000u))
        return fail("malformed version resource directory");
    if (langDir->first().offset >= resourceSize)
        return fail("malformed version resource entry");
    const auto dataEntryAt = pe.RvaToOffset(resourceRva + langDir->first().offset, 16);
    const auto dataEntry = dataEntryAt ? pe.Read(*dataEntryAt, 16) : std::nullopt;
    if (!dataEntry)
        return fail("malformed version resource entry");
    const quint32 dataRva = U32(*dataEntry, 0);
    // The data entry holds an RVA and a size rather than an offset into the resource directory;
    // the size is capped at kMaxVersionResource before reading.
    const quint32 dataSize = quint32(qMin<qint64>(U32(*dataEntry, 4), kMaxVersionResource));
    const auto dataAt = pe.RvaToOffset(dataRva, dataSize);
    const auto data = dataAt ? pe.Read(*dataAt, dataSize) : std::nullopt;
    if (!data)
        return fail("version resource outside the file");
    return ParseVersionResource(*data, error);
}

} // namespace vantor
