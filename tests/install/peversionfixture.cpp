/*
 * Builds PE images in memory that contain nothing but a version resource, so the version readers
 * can be tested without real executables. VersionResource nests blocks: VS_VERSION_INFO holds the
 * fixed info, then StringFileInfo with one string table, then an optional VarFileInfo with
 * Translation. PeImage places that resource in a single .rsrc section reached through three
 * directory levels and a data entry, and sets the optional header's resource directory entry to
 * point at it. The PeVersion fields switch individual pieces on or off.
 */
#include "peversionfixture.h"

namespace fixture {
namespace {
void Put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray &b, quint32 v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Set32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Pad4(QByteArray &b)
{
    while (b.size() % 4)
        b.append('\0');
}
QByteArray Utf16z(const QString &s)
{
    QByteArray b;
    for (QChar c : s)
        Put16(b, c.unicode());
    Put16(b, 0);
    return b;
}

// One block: {length, value length, type, key, padding, value, padding, children}.
QByteArray Block(const QString &key, const QByteArray &value, int valueLength, int type,
                 const QList<QByteArray> &children = {})
{
    QByteArray b;
    // The length is a placeholder, patched at the end once the key, value and children are all in.
    Put16(b, 0);
    Put16(b, quint32(valueLength));
    Put16(b, quint32(type));
    b += Utf16z(key);
    // Padding after the key makes the value start on a 4-byte boundary, and each child is aligned
    // the same way.
    Pad4(b);
    b += value;
    for (const QByteArray &c : children) {
        Pad4(b);
        b += c;
    }
    // The stored length covers the whole block, children included, as a little-endian 16-bit
    // value.
    b[0] = char(b.size() & 0xFF);
    b[1] = char((b.size() >> 8) & 0xFF);
    return b;
}
} // namespace

QByteArray VersionResource(const PeVersion &v)
{
    QByteArray fixed;
    // The fixed info is the signature word followed by zeros, 52 bytes in all.
    Put32(fixed, 0xFEEF04BD);
    while (fixed.size() < 52)
        fixed.append('\0');
    QList<QByteArray> strings;
    for (const auto &[key, value] : v.strings)
        strings << Block(key, Utf16z(value), int(value.size() + 1), 1);
    const QString tableKey =
        v.tableKey.isEmpty()
            ? QStringLiteral("%1%2").arg(v.language, 4, 16, QLatin1Char('0')).arg(v.codePage, 4, 16, QLatin1Char('0'))
            : v.tableKey;
    QList<QByteArray> children{Block(QStringLiteral("StringFileInfo"), {}, 0, 1, {Block(tableKey, {}, 0, 1, strings)})};
    if (v.translation) {
        QByteArray t;
        Put16(t, v.language);
        Put16(t, v.codePage);
        children << Block(QStringLiteral("VarFileInfo"), {}, 0, 1, {Block(QStringLiteral("Translation"), t, 4, 0)});
    }
    return Block(QStringLiteral("VS_VERSION_INFO"), fixed, 52, 0, children);
}

QByteArray PeImage(const PeVersion &v)
{
    constexpr quint32 kSectionRva = 0x1000;
    constexpr int kRawOffset = 0x200;
    const int optionalSize = v.pe32plus ? 240 : 224;

    // The resource section: three directory levels, the data entry, then the version resource.
    QByteArray rsrc;
    // Each directory is a 16-byte header with one id entry of 8 bytes, 24 bytes in all. The three
    // directories therefore sit at 0, 24 and 48, and the high bit of an offset marks a
    // subdirectory.
    auto dir = [&](quint32 id, quint32 offset) {
        Put32(rsrc, 0);
        Put32(rsrc, 0);
        Put16(rsrc, 0);
        Put16(rsrc, 0);
        Put16(rsrc, 0); // named entries
        Put16(rsrc, 1); // id entries
        Put32(rsrc, id);
        Put32(rsrc, offset);
    };
    dir(16, 0x80000000u | 24); // type: version -> name directory at 24
    dir(1, 0x80000000u | 48);  // name 1 -> language directory at 48
    dir(v.language, 72);       // language -> data entry at 72
    const QByteArray version = VersionResource(v);
    // The data entry at 72 takes 16 bytes, so the version resource starts at section offset 88,
    // and its RVA is the section's RVA plus 88.
    Put32(rsrc, kSectionRva + 88); // data RVA
    Put32(rsrc, quint32(version.size()));
    Put32(rsrc, 0);
    Put32(rsrc, 0);
    rsrc += version;
    Pad4(rsrc);

    QByteArray img(kRawOffset, '\0');
    img[0] = 'M';
    img[1] = 'Z';
    // The PE header offset is set to 0x40, right after the 64-byte DOS header. The header is at
    // most 4+20+240+40 = 304 bytes, so it ends before the raw data at 0x200.
    Set32(img, 0x3C, 0x40);
    QByteArray pe = QByteArray("PE\0\0", 4);
    Put16(pe, v.pe32plus ? 0x8664 : 0x14C);
    Put16(pe, 1);
    Put32(pe, 0);
    Put32(pe, 0);
    Put32(pe, 0);
    Put16(pe, quint32(optionalSize));
    Put16(pe, 0x0102);
    QByteArray opt(optionalSize, '\0');
    // The optional header's magic is 0x10B for PE32 and 0x20B for PE32+, stored low byte first.
    opt[0] = char(v.pe32plus ? 0x0B : 0x0B);
    opt[1] = char(v.pe32plus ? 0x02 : 0x01);
    // The count of data directories sits at 92 in PE32 and 108 in PE32+. The directories follow it
    // at 8 bytes each, so entry 2, the resource directory, starts 4 + 16 bytes past the count.
    const int countAt = v.pe32plus ? 108 : 92;
    Set32(opt, countAt, 16);
    // Without a resource the section is still present, but the resource directory entry stays
    // zero, so a reader finds no resource.
    if (v.withResource) {
        Set32(opt, countAt + 4 + 2 * 8, kSectionRva);
        Set32(opt, countAt + 4 + 2 * 8 + 4, quint32(rsrc.size()));
    }
    pe += opt;
    // The 40-byte section header holds the name, then virtual size at 8, RVA at 12, raw size at 16
    // and raw data offset at 20.
    QByteArray section(40, '\0');
    memcpy(section.data(), ".rsrc", 5);
    Set32(section, 8, quint32(rsrc.size()));
    Set32(section, 12, kSectionRva);
    Set32(section, 16, quint32(rsrc.size()));
    Set32(section, 20, kRawOffset);
    pe += section;
    img.replace(0x40, pe.size(), pe);
    // The resource data is appended at file offset 0x200, where the section header says its raw
    // data lies.
    return img + rsrc;
}

} // namespace fixture
