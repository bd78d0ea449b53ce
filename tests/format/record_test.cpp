#include "common/testutil.h"
#include "format/exeinfo.h"
#include "pefixture.h"
#include <QCoreApplication>

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

TEST(RecordLayout, OffsetsAndCapacitiesMatchTheFileFormat)
{
    struct Row {
        const char *name;
        int offset;
        int capacity;
    };
    const Row rows[] = {
        {"sReserved1", 0, 100},        {"sTitle", 101, 100},         {"ServerListURL", 202, 255},
        {"ServerListURL2", 458, 255},  {"ServerListURL3", 714, 255}, {"nSkinSize", 972, 4},
        {"nSkinOffset", 976, 4},       {"sAppName", 980, 20},        {"sHomePage", 1001, 100},
        {"sConfigAddress", 1102, 100}, {"sGameAddress", 1203, 100},  {"sSignKey", 1304, 100},
        {"nGMNum", 1408, 4},           {"nGMChannel", 1412, 4},      {"sPlatform", 1416, 20},
        {"sCpGameId", 1437, 20},       {"sSubject", 1458, 20},       {"sGameId", 1479, 20},
        {"sAgentId", 1500, 20},        {"sReserved2", 1521, 20},     {"sPromoteId", 1542, 20},
    };
    ASSERT_EQ(std::size(rows), kRecordFields.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(kRecordFields[i].name, rows[i].name);
        EXPECT_EQ(kRecordFields[i].offset, rows[i].offset);
        EXPECT_EQ(kRecordFields[i].capacity, rows[i].capacity);
        // every field lies inside the record and before the next one
        const int end = kRecordFields[i].offset + (kRecordFields[i].number ? 4 : 1 + kRecordFields[i].capacity);
        EXPECT_LE(end, i + 1 < kRecordFields.size() ? kRecordFields[i + 1].offset : kRecordSize);
    }
}

TEST(RecordLayout, BytesRoundTripAndShortStringsInGbk)
{
    const TExecutableStructure r = fixture::SampleRecord();
    const QByteArray bytes = RecordToBytes(r);
    ASSERT_EQ(bytes.size(), kRecordSize);
    // "传奇" is 4 bytes in GBK, at the sAppName offset after its length byte
    EXPECT_EQ(quint8(bytes[980]), 4);
    EXPECT_EQ(bytes.mid(981, 4), QByteArray("\xB4\xAB\xC6\xE6"));
    EXPECT_EQ(quint8(bytes[1412]), 0xFD); // -3 little-endian
    EXPECT_EQ(RecordFromBytes(bytes), r);
}

TEST(RecordLayout, TextMustFitItsCapacity)
{
    TExecutableStructure r;
    r.sAppName = QString(10, QChar(0x4F20)); // 10 Chinese characters = 20 bytes: fits exactly
    EXPECT_NO_THROW(RecordToBytes(r));
    r.sAppName += QLatin1Char('x');
    try {
        RecordToBytes(r);
        FAIL() << "a 21-byte name was accepted";
    } catch (const std::length_error &e) {
        EXPECT_NE(std::string(e.what()).find("sAppName"), std::string::npos);
    }
}

TEST(RecordLayout, LengthByteBeyondCapacityIsClamped)
{
    QByteArray bytes(kRecordSize, 'A');
    bytes[980] = char(200); // claims 200 bytes in a 20-byte field
    const TExecutableStructure r = RecordFromBytes(bytes);
    EXPECT_EQ(r.sAppName.size(), 20);
}

// The trailer search on a signed PE file: the record is found with 0..95 bytes of alignment
// between the trailer and the certificate table, and not with 96.
TEST(TrailerSearch, FindsRecordBeforeCertificateTableWithAlignment)
{
    for (int alignment : {0, 1, 7, 8, 50, 95, 96}) {
        SCOPED_TRACE(alignment);
        fixture::LauncherImage img;
        img.record = fixture::SampleRecord();
        img.alignment = alignment;
        img.certSize = 700;
        QByteArray file = fixture::Build(img);
        QBuffer buf(&file);
        buf.open(QIODevice::ReadOnly);
        const qint64 distance = ComputeTrailerDistance(buf);
        if (alignment <= 95)
            EXPECT_EQ(distance, alignment + img.certSize);
        else
            EXPECT_EQ(distance, 0);
    }
}

// The certificate table's entry is read where the headers put it: a 64-bit image's optional header
// holds its directories 16 bytes further on than a 32-bit one, and e_lfanew need not be 256.
TEST(TrailerSearch, CertificateEntryFollowsTheHeaders)
{
    struct Case {
        const char *what;
        int peBits;
        quint32 lfanew;
        int directories;
        bool found;
    } cases[] = {
        {"PE32 at 256", 32, 256, 16, true},
        {"PE32+ at 256", 64, 256, 16, true},
        {"PE32 at 128", 32, 128, 16, true},
        {"PE32+ at 200", 64, 200, 16, true},
        {"no certificate directory", 64, 256, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fixture::LauncherImage img;
        img.record = fixture::SampleRecord();
        img.peBits = c.peBits;
        img.lfanew = c.lfanew;
        img.directories = c.directories;
        img.alignment = 3;
        img.certSize = 600;
        QByteArray file = fixture::Build(img);
        QBuffer buf(&file);
        buf.open(QIODevice::ReadOnly);
        EXPECT_EQ(ComputeTrailerDistance(buf), c.found ? img.alignment + img.certSize : 0);
    }
    // An optional header of another kind (neither 0x10b nor 0x20b) has no known directories.
    fixture::LauncherImage odd;
    odd.certSize = 600;
    QByteArray file = fixture::Build(odd);
    file[256 + 24] = 0x07;
    QBuffer buf(&file);
    buf.open(QIODevice::ReadOnly);
    EXPECT_EQ(ComputeTrailerDistance(buf), 0);
}

TEST(TrailerSearch, UnsignedOrNonPeOrNegativeCertificateHasDistanceZero)
{
    struct Case {
        const char *what;
        bool pe;
        int certSize;
        qint32 forced;
    } cases[] = {{"unsigned PE", true, 0, 0}, {"not a PE file", false, 0, 0}, {"negative size", true, 300, -5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fixture::LauncherImage img;
        img.pe = c.pe;
        img.certSize = c.certSize;
        img.forcedCertSize = c.forced;
        QByteArray file = fixture::Build(img);
        QBuffer buf(&file);
        buf.open(QIODevice::ReadOnly);
        EXPECT_EQ(ComputeTrailerDistance(buf), 0);
    }
}

class RecordFileTest : public ::testing::Test {
protected:
    QString Write(const QByteArray &bytes)
    {
        const QString p = dir.filePath(QStringLiteral("launcher.exe"));
        EXPECT_TRUE(testutil::WriteFile(p, bytes));
        return p;
    }
    QTemporaryDir dir;
};

// One after the other in one process: each file is read with its own trailer distance, the
// signed ones after an unsigned one too.
TEST_F(RecordFileTest, ReadsSignedAndUnsignedFiles)
{
    for (const auto &[bits, cert] : {std::pair{32, 0}, {32, 512}, {64, 0}, {64, 512}}) {
        SCOPED_TRACE(testing::Message() << bits << "-bit, certificate " << cert);
        fixture::LauncherImage img;
        img.record = fixture::SampleRecord();
        img.peBits = bits;
        img.certSize = cert;
        img.alignment = cert ? 5 : 0;
        QString error;
        RecordLocation where;
        auto r = ReadRecordFile(Write(fixture::Build(img)), &error, &where);
        ASSERT_TRUE(r) << error.toStdString();
        EXPECT_EQ(*r, img.record);
        EXPECT_EQ(where.originalSize, quint32(img.bodySize));
    }
}

// A plain build or a damaged copy has no record: the reader says so instead of handing out
// whatever bytes happen to lie before the end.
TEST_F(RecordFileTest, FilesWithoutRecordAreRefused)
{
    fixture::LauncherImage plain;
    plain.withRecord = false;
    fixture::LauncherImage good;
    good.record = fixture::SampleRecord();
    const QByteArray packed = fixture::Build(good);
    QByteArray flipped = packed;
    flipped[flipped.size() - 1] = 0x11; // marker damaged
    QByteArray corrupt = packed;
    corrupt[packed.size() - 8 - 1580 + 10] ^= 0x5A; // enciphered record damaged
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"plain build", fixture::Build(plain)},
        {"truncated", packed.left(packed.size() - 100)},
        {"damaged marker", flipped},
        {"tiny file", QByteArray("MZ")},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(ReadRecordFile(Write(c.bytes), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A damaged body still deciphers (the codec has no integrity check); the reader returns
    // what the bytes say without crashing.
    (void)ReadRecordFile(Write(corrupt));
    EXPECT_FALSE(ReadRecordFile(dir.filePath(QStringLiteral("missing.exe"))));
}

TEST_F(RecordFileTest, ExecutableWithoutRecordIsReportedNotEnded)
{
    // The test program itself carries no record: the reader says so and leaves the decision to
    // its caller.
    QString error;
    EXPECT_FALSE(ReadRecordFile(QCoreApplication::applicationFilePath(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("marker"))) << error.toStdString();
}
