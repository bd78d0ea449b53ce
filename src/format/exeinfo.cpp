/*
 * Reads and builds a fixed-layout identity record that is enciphered and appended to an
 * executable, followed by a trailer whose first two 32-bit words are an original-size value and a
 * marker. ComputeTrailerDistance reads the PE headers to find the certificate table and searches
 * near its start for that marker; ReadRecordFrom then counts back from the end of the file by that
 * distance to find the trailer, with the record kRecordFileSize bytes before it. The record is
 * deciphered with kRecordPass1 and then kRecordPass2, and decoded field by field through the
 * kRecordFields table. BuildRecordTail does the reverse: it encodes, enciphers in the opposite
 * order and appends the trailer.
 */
#include "format/exeinfo.h"

#include "base/cipher.h"
#include "base/constants.h"
#include "base/trace.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <QFile>
#include <QtEndian>

#include <stdexcept>

namespace vantor {

// A text field is a length byte at its offset followed by up to capacity bytes, so sTitle at 101
// with capacity 100 ends before 202, where ServerListURL starts.
#define TEXT_FIELD(n, off, cap)                                                                                        \
    RecordField                                                                                                        \
    {                                                                                                                  \
#n, off, cap, &TExecutableStructure::n, nullptr                                                                \
    }
// An integer field is 4 little-endian bytes. Only number is set, which is how the encode and
// decode loops tell the two kinds apart.
#define INT_FIELD(n, off)                                                                                              \
    RecordField                                                                                                        \
    {                                                                                                                  \
#n, off, 4, nullptr, &TExecutableStructure::n                                                                  \
    }
// The last field, sPromoteId, runs from 1542 through 1562; the small gaps before nSkinSize and
// nGMNum stay zero when written.
const std::array<RecordField, 21> kRecordFields = {{
    TEXT_FIELD(sReserved1, 0, 100),
    TEXT_FIELD(sTitle, 101, 100),
    TEXT_FIELD(ServerListURL, 202, 255),
    TEXT_FIELD(ServerListURL2, 458, 255),
    TEXT_FIELD(ServerListURL3, 714, 255),
    INT_FIELD(nSkinSize, 972),
    INT_FIELD(nSkinOffset, 976),
    TEXT_FIELD(sAppName, 980, 20),
    TEXT_FIELD(sHomePage, 1001, 100),
    TEXT_FIELD(sConfigAddress, 1102, 100),
    TEXT_FIELD(sGameAddress, 1203, 100),
    TEXT_FIELD(sSignKey, 1304, 100),
    INT_FIELD(nGMNum, 1408),
    INT_FIELD(nGMChannel, 1412),
    TEXT_FIELD(sPlatform, 1416, 20),
    TEXT_FIELD(sCpGameId, 1437, 20),
    TEXT_FIELD(sSubject, 1458, 20),
    TEXT_FIELD(sGameId, 1479, 20),
    TEXT_FIELD(sAgentId, 1500, 20),
    TEXT_FIELD(sReserved2, 1521, 20),
    TEXT_FIELD(sPromoteId, 1542, 20),
}};
#undef TEXT_FIELD
#undef INT_FIELD

namespace {
quint32 Le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Succeeds only when the seek works and all n bytes are read.
bool ReadAt(QIODevice &f, qint64 pos, char *buf, qint64 n)
{
    return f.seek(pos) && f.read(buf, n) == n;
}

// Checks the "MZ" header, reads the 32-bit offset of the PE header stored at 0x3C, and requires
// that offset to lie inside the file with "PE\0\0" at it.
bool IsPeFile(QIODevice &f)
{
    char mz[2];
    char lfanew[4];
    char pe[4];
    if (!ReadAt(f, 0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z')
        return false;
    if (!ReadAt(f, 0x3C, lfanew, 4))
        return false;
    const quint32 at = Le32(lfanew);
    return at < quint32(f.size()) && ReadAt(f, at, pe, 4) && QByteArrayView(pe, 4) == QByteArrayView("PE\0\0", 4);
}

// File offset of the certificate table's directory entry, or -1 when the headers have none. A
// 64-bit image's optional header is 16 bytes longer before its directories than the 32-bit one, so
// no fixed offset serves both.
qint64 CertEntryOffset(QIODevice &f)
{
    char lfanew[4];
    if (!ReadAt(f, kPeHeaderPointer, lfanew, 4))
        return -1;
    // The file offset of the PE signature; every later header position is measured from it.
    const qint64 signature = Le32(lfanew);
    char sizeField[2];
    char magicField[2];
    if (!ReadAt(f, signature + kPeOptionalSizeField, sizeField, 2) ||
        !ReadAt(f, signature + kPeOptionalHeader, magicField, 2))
        return -1;
    const quint16 optionalSize = qFromLittleEndian<quint16>(sizeField);
    const quint16 magic = qFromLittleEndian<quint16>(magicField);
    qint64 directories = 0;
    // The magic value chooses where the data directories start; any other magic means no
    // directories are read.
    if (magic == kPe32Magic)
        directories = kPe32Directories;
    else if (magic == kPe32PlusMagic)
        directories = kPe32PlusDirectories;
    else
        return -1;
    // NumberOfRvaAndSizes is the field just before the directories.
    char countField[4];
    if (!ReadAt(f, signature + kPeOptionalHeader + directories - 4, countField, 4))
        return -1;
    // Directory entries are 8 bytes each (a 32-bit offset and a 32-bit size), indexed from the
    // start of the directories.
    const qint64 entry = directories + qint64(kPeSecurityDirectory) * 8;
    // The directory count must include the certificate entry, and the whole entry must fit inside
    // the declared optional header size.
    if (Le32(countField) <= quint32(kPeSecurityDirectory) || entry + 8 > optionalSize)
        return -1;
    return signature + kPeOptionalHeader + entry;
}
} // namespace

// Text lengths are clamped to the field's capacity, so a damaged length byte of, say, 200 in
// sAppName reads only 20 bytes and never reaches the next field.
TExecutableStructure RecordFromBytes(QByteArrayView bytes)
{
    if (bytes.size() < kRecordSize)
        throw std::length_error("record shorter than 1564 bytes");
    TExecutableStructure r;
    for (const RecordField &f : kRecordFields) {
        const char *p = bytes.data() + f.offset;
        if (f.number) {
            r.*f.number = qint32(Le32(p));
        } else {
            const int n = qMin(int(quint8(p[0])), f.capacity);
            r.*f.text = platform::FromAnsi(QByteArrayView(p + 1, n));
        }
    }
    return r;
}

// The buffer starts zero-filled, so gaps and unused capacity are zero. Capacity is measured in
// bytes of the ANSI encoding, not in characters.
QByteArray RecordToBytes(const TExecutableStructure &record)
{
    QByteArray out(kRecordSize, '\0');
    for (const RecordField &f : kRecordFields) {
        char *p = out.data() + f.offset;
        if (f.number) {
            qToLittleEndian<qint32>(record.*f.number, p);
            continue;
        }
        const QByteArray text = platform::ToAnsi(record.*f.text);
        if (text.size() > f.capacity)
            throw std::length_error(std::string(f.name) + ": " + std::to_string(text.size()) +
                                    " bytes in the ANSI code page, at most " + std::to_string(f.capacity));
        p[0] = char(quint8(text.size()));
        std::copy(text.begin(), text.end(), p + 1);
    }
    return out;
}

// Returns 0 when the file is not a PE image, has no certificate entry, or that entry holds a
// non-positive offset or size; the caller then looks for the trailer at the very end of the file.
qint64 ComputeTrailerDistance(QIODevice &file)
{
    if (!IsPeFile(file))
        return 0;
    const qint64 entry = CertEntryOffset(file);
    char dw[8];
    if (entry < 0 || !ReadAt(file, entry, dw, 8))
        return 0;
    const qint32 certOffset = qint32(Le32(dw));
    const qint32 certSize = qint32(Le32(dw + 4));
    Trace(QStringLiteral("证书偏移 %1").arg(quint32(certOffset), 8, 16, QLatin1Char('0')));
    Trace(QStringLiteral("证书大小 %1").arg(quint32(certSize), 8, 16, QLatin1Char('0')));
    if (certOffset <= 0 || certSize <= 0)
        return 0;
    const qint64 fileSize = file.size();
    Trace(QStringLiteral("原始程序大小 %1").arg(quint32(fileSize - certSize), 8, 16, QLatin1Char('0')));
    // Tries kTrailerSearchSteps positions, one byte apart, counting back from fileSize - certSize
    // - 4. Each candidate is read as a size word followed by a flag word.
    for (int i = 0; i < kTrailerSearchSteps; ++i) {
        const qint64 pos = fileSize - certSize - 4 - i;
        char tr[8];
        if (pos < 0 || !ReadAt(file, pos, tr, 8))
            continue;
        const quint32 size = Le32(tr), flag = Le32(tr + 4);
        if (TraceEnabled()) // up to a hundred lines at start-up: composed only when they go somewhere
            Trace(QStringLiteral("I %1  %2  FileSize:%3  Flag:%4")
                      .arg(i)
                      .arg(quint32(pos), 8, 16, QLatin1Char('0'))
                      .arg(size, 8, 16, QLatin1Char('0'))
                      .arg(flag, 8, 16, QLatin1Char('0')));
        if (flag == kTrailerMarker)
            return qint64(certOffset) + certSize - (pos + 8);
    }
    return 0;
}

std::optional<TExecutableStructure> ReadRecordFile(const QString &path, QString *error, RecordLocation *where)
{
    // Stores the reason when error is non-null and returns nullopt.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    return ReadRecordFrom(f, error, where);
}

std::optional<TExecutableStructure> ReadRecordFrom(QIODevice &f, QString *error, RecordLocation *where)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const qint64 distance = ComputeTrailerDistance(f);
    // The trailer is placed distance bytes before the end of the file, and the record sits
    // immediately before the trailer.
    const qint64 trailerPos = f.size() - kTrailerSize - distance;
    const qint64 recordPos = trailerPos - kRecordFileSize;
    // This one test also rules out a negative trailer position, since the record lies before the
    // trailer.
    if (recordPos < 0)
        return fail(QStringLiteral("file too short to hold a record"));
    char trailer[kTrailerSize];
    if (!ReadAt(f, trailerPos, trailer, kTrailerSize))
        return fail(QStringLiteral("cannot read the trailer"));
    // A plain build has nothing appended: without the marker there is no record to read.
    if (Le32(trailer + 4) != kTrailerMarker)
        return fail(QStringLiteral("no identity record (trailer marker missing)"));
    QByteArray enciphered(kRecordFileSize, Qt::Uninitialized);
    if (!ReadAt(f, recordPos, enciphered.data(), kRecordFileSize))
        return fail(QStringLiteral("cannot read the record"));
    try {
        // The passes run in the opposite order to BuildRecordTail's, undoing its outer cipher
        // first.
        const QByteArray inner = DecipherBytes(enciphered, QString::fromLatin1(kRecordPass1));
        const QByteArray plain = DecipherBytes(inner, QString::fromLatin1(kRecordPass2));
        if (plain.size() < kRecordSize)
            return fail(QStringLiteral("record deciphers to %1 bytes").arg(plain.size()));
        // The trailer's first word is reported as the original size, together with where the
        // record was found.
        if (where)
            *where = RecordLocation{recordPos, distance, Le32(trailer)};
        return RecordFromBytes(plain);
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

void TraceRecord(const QString &path, const TExecutableStructure &record, const RecordLocation &where)
{
    // Nothing is composed unless tracing is on, and only a few of the record's fields are logged.
    if (!TraceEnabled())
        return;
    Trace(QStringLiteral("登陆器路径 %1").arg(path));
    Trace(QStringLiteral("原始大小 %1").arg(where.originalSize));
    Trace(QStringLiteral("sAppName %1").arg(record.sAppName));
    Trace(QStringLiteral("sHomePage %1").arg(record.sHomePage));
    Trace(QStringLiteral("sConfigAddress %1").arg(record.sConfigAddress));
    Trace(QStringLiteral("sGameAddress %1").arg(record.sGameAddress));
    Trace(QStringLiteral("nGMNum %1").arg(record.nGMNum));
    Trace(QStringLiteral("nGMChannel %1").arg(record.nGMChannel));
}

QByteArray BuildRecordTail(const TExecutableStructure &record, quint32 originalSize)
{
    // Enciphers with kRecordPass2 and then kRecordPass1, so ReadRecordFrom's order of passes
    // reverses it.
    const QByteArray inner = EncipherBytes(RecordToBytes(record), QString::fromLatin1(kRecordPass2));
    QByteArray out = EncipherBytes(inner, QString::fromLatin1(kRecordPass1));
    char trailer[kTrailerSize];
    qToLittleEndian<quint32>(originalSize, trailer);
    qToLittleEndian<quint32>(kTrailerMarker, trailer + 4);
    out.append(trailer, kTrailerSize);
    return out;
}

} // namespace vantor
