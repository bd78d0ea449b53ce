#pragma once
// The identity record that the operator's packaging step appends to a launcher copy.
//
// Tail of the file, from the end backwards: [certificate table, optional] [0..95 bytes alignment]
// [trailer: original size (LE32), marker 99999999 (LE32)] [record, enciphered twice: 1580 bytes]
// [other appended data, e.g. the skin block].
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <optional>

namespace vantor {

inline constexpr int kRecordSize = 1564;     // deciphered record
inline constexpr int kRecordFileSize = 1580; // after two encipher passes
inline constexpr int kTrailerSize = 8;
inline constexpr quint32 kTrailerMarker = 99999999; // 0x05F5E0FF
// The certificate table's directory entry is found through the PE headers: e_lfanew, then the
// optional header, whose magic says where its data directories begin.
inline constexpr qint64 kPeHeaderPointer = 0x3C;       // e_lfanew
inline constexpr qint64 kPeOptionalHeader = 24;        // after "PE\0\0" and the 20-byte file header
inline constexpr qint64 kPeOptionalSizeField = 20;     // SizeOfOptionalHeader, from the signature
inline constexpr quint16 kPe32Magic = 0x10b;
inline constexpr quint16 kPe32PlusMagic = 0x20b;
inline constexpr qint64 kPe32Directories = 96;         // data directories within a PE32 optional header
inline constexpr qint64 kPe32PlusDirectories = 112;    // ... within a PE32+ (64-bit) one
inline constexpr int kPeSecurityDirectory = 4;         // index of the certificate table's entry
inline constexpr int kTrailerSearchSteps = 100;

struct TExecutableStructure {
    QString sReserved1;
    QString sTitle;
    QString ServerListURL;
    QString ServerListURL2;
    QString ServerListURL3;
    qint32 nSkinSize = 0;
    qint32 nSkinOffset = 0;
    QString sAppName;
    QString sHomePage;
    QString sConfigAddress;
    QString sGameAddress;
    QString sSignKey;
    qint32 nGMNum = 0;
    qint32 nGMChannel = 0;
    QString sPlatform;
    QString sCpGameId;
    QString sSubject;
    QString sGameId;
    QString sAgentId;
    QString sReserved2;
    QString sPromoteId;

    bool operator==(const TExecutableStructure &) const = default;
};

// One field of the record's binary layout. Exactly one of text/number is set.
struct RecordField {
    const char *name;
    int offset;
    int capacity; // short strings: text bytes after the length byte; integers: 4
    QString TExecutableStructure::*text;
    qint32 TExecutableStructure::*number;
};
extern const std::array<RecordField, 21> kRecordFields;

// Layout conversions. Short strings are read in the ANSI code page, each limited to its capacity.
TExecutableStructure RecordFromBytes(QByteArrayView bytes); // needs >= kRecordSize bytes
// Throws std::length_error naming the field when a text does not fit its capacity.
QByteArray RecordToBytes(const TExecutableStructure &record);

// Distance between the end of the trailer and the end of the certificate table; 0 when the file
// is not a signed PE file or no marker was found. Worked out for each file read: a few reads of
// its headers, and a distance kept from one file would be wrong for the next.
qint64 ComputeTrailerDistance(QIODevice &file);

struct RecordLocation {
    qint64 recordOffset = 0; // where the 1580 enciphered bytes start
    qint64 distance = 0;
    quint32 originalSize = 0; // first trailer dword
};

// Reads the record from a launcher file. nullopt when it cannot be opened, has no trailer marker
// (a plain build), is too short, or does not decipher. `error` gets the reason.
std::optional<TExecutableStructure> ReadRecordFile(const QString &path, QString *error = nullptr,
                                                   RecordLocation *where = nullptr);
// The same from an open device (random access), e.g. a launcher file already read into memory.
std::optional<TExecutableStructure> ReadRecordFrom(QIODevice &file, QString *error = nullptr,
                                                   RecordLocation *where = nullptr);

// Writes the record's main fields to the trace (nothing when tracing is off).
void TraceRecord(const QString &path, const TExecutableStructure &record, const RecordLocation &where);

// Packaging: the 1580 enciphered bytes followed by the 8-byte trailer.
QByteArray BuildRecordTail(const TExecutableStructure &record, quint32 originalSize);

} // namespace vantor
