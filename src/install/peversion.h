#pragma once
// A portable reader of the version information of PE files (the game's Windows executables): the
// version resource (type 16) found through the resource directory, its string table of the first
// translation in "\VarFileInfo\Translation".
//
// File layout used (all little-endian):
//   DOS header: "MZ", at 0x3C the offset of the PE header
//   PE header: "PE\0\0", COFF header (20 bytes: sections at +2, optional header size at +16),
//   optional header (magic 0x10B PE32 / 0x20B PE32+; data directory count at 92 / 108, the
//   directories at 96 / 112, the resource directory is entry 2), then the section table
//   (40 bytes per section: virtual size +8, address +12, raw size +16, raw offset +20)
//   resource directory: 16-byte header (named entry count +12, id entry count +14), then 8-byte
//   entries (name or id, offset; high bit of the offset: a sub-directory); offsets are relative to
//   the resource directory; a data entry holds the data's RVA and size
//   VS_VERSIONINFO: blocks of {length, value length, type, key (UTF-16, NUL), padding to 4, value,
//   padding to 4, children}, the value length counted in characters for text values
// Every offset and length is checked against the file and bounded before it is used.
#include <QIODevice>
#include <QMap>
#include <QString>

#include <optional>

namespace vantor {

inline constexpr qint64 kMaxVersionResource = 64 * 1024; // a block's length is a 16-bit field

// The strings ("FileDescription", "FileVersion", ...) of the first translation's string table.
// nullopt when the file is not a PE file or has no version information; `error` says why.
std::optional<QMap<QString, QString>> ReadPeVersionStrings(QIODevice &file, QString *error = nullptr);

// The same for the version resource's bytes alone (VS_VERSIONINFO at offset 0).
std::optional<QMap<QString, QString>> ParseVersionResource(QByteArrayView data, QString *error = nullptr);

} // namespace vantor
