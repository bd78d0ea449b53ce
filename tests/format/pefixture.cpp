/*
 * Builds synthetic launcher files for the record and trailer tests. Build lays down a filler body,
 * optionally stamps a minimal PE header into it, appends the packed record tail, then alignment
 * zeros and a certificate table, and finally points the header's certificate directory entry at
 * that table. CertEntryAt gives that entry's offset, so Build and tests that patch the header
 * agree on it. SampleRecord supplies a filled record for round-trip comparisons.
 */
#include "pefixture.h"

#include <QtEndian>

#include <algorithm>

namespace fixture {

vantor::TExecutableStructure SampleRecord()
{
    vantor::TExecutableStructure r;
    // Non-ASCII text and a negative number exercise the text encoding and the sign of the integer
    // fields.
    r.sTitle = QStringLiteral("Vantor 演示");
    r.ServerListURL = QStringLiteral("http://127.0.0.1:8080/modinfo.json");
    r.ServerListURL2 = QStringLiteral("http://127.0.0.1:8081/modinfo.json");
    r.sAppName = QStringLiteral("传奇");
    r.nGMNum = 7;
    r.nGMChannel = -3;
    r.nSkinOffset = 123;
    r.nSkinSize = 456;
    r.sPromoteId = QStringLiteral("p-1");
    return r;
}

qint64 CertEntryAt(const LauncherImage &img)
{
    // Signature, 20-byte file header, then the optional header's directories: after 96 bytes in a
    // PE32 header, after 112 in a PE32+ one; the certificate table is entry 4.
    return qint64(img.lfanew) + 24 + (img.peBits == 64 ? 112 : 96) + 4 * 8;
}

QByteArray Build(const LauncherImage &img)
{
    QByteArray body(img.bodySize, '\x90');
    if (img.pe) {
        body[0] = 'M';
        body[1] = 'Z';
        char *pe = body.data() + img.lfanew;
        qToLittleEndian<quint32>(img.lfanew, body.data() + 0x3C);
        body.replace(img.lfanew, 4, QByteArray("PE\0\0", 4));
        const int directoriesAt = img.peBits == 64 ? 112 : 96;
        // With 16 directories this is 96 + 128 = 224 for PE32, or 112 + 128 = 240 for PE32+.
        qToLittleEndian<quint16>(quint16(directoriesAt + img.directories * 8), pe + 20); // SizeOfOptionalHeader
        qToLittleEndian<quint16>(img.peBits == 64 ? 0x20b : 0x10b, pe + 24);
        // NumberOfRvaAndSizes sits in the four bytes just before the directories.
        qToLittleEndian<quint32>(quint32(img.directories), pe + 24 + directoriesAt - 4);
        // The directories are empty until a certificate table is added.
        std::fill(pe + 24 + directoriesAt, pe + 24 + directoriesAt + img.directories * 8, '\0');
    }
    QByteArray file = body;
    if (img.withRecord)
        file += vantor::BuildRecordTail(img.record, quint32(body.size()));
    file += QByteArray(img.alignment, '\0');
    if (img.certSize > 0 && img.pe) {
        const qint32 certOffset = qint32(file.size());
        file += QByteArray(img.certSize, '\xC5');
        // The entry is written even when fewer than five directories are declared, so a reader
        // must check the count itself.
        const qint64 entry = CertEntryAt(img);
        qToLittleEndian<qint32>(certOffset, file.data() + entry);
        // forcedCertSize replaces the real size only in the header; the appended table keeps
        // certSize bytes.
        qToLittleEndian<qint32>(img.forcedCertSize ? img.forcedCertSize : img.certSize, file.data() + entry + 4);
    }
    return file;
}

} // namespace fixture
