// The file payload carried in the pixels of album pictures.
#include "update/tools/filepicconverter.h"

#include "update/qtprinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

using namespace vantor;

namespace {

// A bitmap file whose rows, top row first, hold `rows` (each padded with 0xEE to the stored
// row length; the stored padding after 3*W or 4*W bytes is 0xDD).
struct TBitmap {
    int width = 2;
    int bits = 24;
    bool topDown = false;
    quint32 compression = 0;
    std::vector<QByteArray> rows;

    QByteArray Bytes() const
    {
        const int height = int(rows.size());
        const int pixelBytes = width * bits / 8;
        const int stride = (width * bits + 31) / 32 * 4;
        QByteArray pixels;
        for (int i = 0; i < height; ++i) {
            const QByteArray &r = rows[std::size_t(topDown ? i : height - 1 - i)];
            QByteArray stored = r.left(pixelBytes);
            stored.append(pixelBytes - stored.size(), char(0xEE));
            stored.append(stride - pixelBytes, char(0xDD));
            pixels += stored;
        }
        QByteArray b(54, '\0');
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(quint32(54 + pixels.size()), b.data() + 2);
        qToLittleEndian<quint32>(54, b.data() + 10);
        qToLittleEndian<quint32>(40, b.data() + 14);
        qToLittleEndian<qint32>(width, b.data() + 18);
        qToLittleEndian<qint32>(topDown ? -height : height, b.data() + 22);
        qToLittleEndian<quint16>(1, b.data() + 26);
        qToLittleEndian<quint16>(quint16(bits), b.data() + 28);
        qToLittleEndian<quint32>(compression, b.data() + 30);
        return b + pixels;
    }
};

QByteArray Row0(qint32 length, const QByteArray &rest)
{
    QByteArray r(6, 'x'); // bytes 4 and 5 are not used
    qToLittleEndian<qint32>(length, r.data());
    return r + rest;
}

// The payload of the pictures, one after the other; nullopt when one is refused.
std::optional<QByteArray> Decode(const std::vector<QByteArray> &pictures)
{
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    for (QByteArray p : pictures) {
        QBuffer in(&p);
        in.open(QIODevice::ReadOnly);
        if (!PICToFile(in, output))
            return std::nullopt;
    }
    return out;
}

TEST(PICToFile, PayloadLayout)
{
    struct Case {
        const char *name;
        TBitmap picture;
        QByteArray payload;
    };
    const Case cases[] = {
        // Width 2: row 0 has no room after its six header bytes; every further row carries 6.
        {"width 2", {2, 24, false, 0, {Row0(12, {}), "abcdef", "ghijkl", "mnopqr"}}, "abcdefghijkl"},
        {"stops inside a row", {2, 24, false, 0, {Row0(8, {}), "abcdef", "ghijkl"}}, "abcdefgh"},
        {"length 0", {2, 24, false, 0, {Row0(0, {}), "abcdef"}}, ""},
        {"negative length", {2, 24, false, 0, {Row0(-5, {}), "abcdef"}}, ""},
        {"longer than the picture", {2, 24, false, 0, {Row0(100, {}), "abcdef"}}, "abcdef"},
        // Width 4: row 0 carries 3*4-6 = 6 bytes after the header.
        {"width 4", {4, 24, false, 0, {Row0(10, "ABCDEF"), "abcdefghijkl"}}, "ABCDEFabcd"},
        {"top row stored first", {4, 24, true, 0, {Row0(10, "ABCDEF"), "abcdefghijkl"}}, "ABCDEFabcd"},
        // 32 bits: the first 3*W bytes of each 4*W-byte row, as stored.
        {"32 bits", {4, 32, false, 0, {Row0(8, "123456xy"), "abcdefghijklmnop"}}, "123456ab"},
        {"32 bits, rows past row 0", {2, 32, false, 0, {Row0(8, {}), "abcdefgh", "ijklmnop"}}, "abcdefij"},
        {"32 bits with bit fields", {2, 32, false, 3, {Row0(2, {}), "abcdefgh"}}, "ab"},
        // Width 1: the length still fits the stored row (three pixel bytes and one of padding).
        {"width 1", {1, 24, false, 0, {Row0(3, {}), "abc", "def"}}, "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.picture.Bytes();
        if (c.picture.width == 1) // the length's fourth byte lives in the row padding
            bytes[54 + 4 * 2 + 3] = 0;
        const auto out = Decode({bytes});
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, c.payload);
    }
}

TEST(PICToFile, SeveralPicturesAppendInTheOrderGiven)
{
    const TBitmap first{2, 24, false, 0, {Row0(6, {}), "first!"}};
    const TBitmap second{2, 24, false, 0, {Row0(4, {}), "2nd.."}};
    EXPECT_EQ(Decode({first.Bytes(), second.Bytes()}), QByteArray("first!2nd."));
}

TEST(PICToFile, RefusesWhatIsNotAnUncompressedPictureOfTheRightDepth)
{
    const TBitmap good{2, 24, false, 0, {Row0(6, {}), "abcdef"}};
    const QByteArray bytes = good.Bytes();
    struct Case {
        const char *name;
        QByteArray picture;
    };
    QByteArray notBm = bytes;
    notBm[0] = 'P';
    TBitmap eightBit = good;
    eightBit.bits = 8;
    TBitmap rle = good;
    rle.compression = 1;
    QByteArray zeroWidth = bytes;
    qToLittleEndian<qint32>(0, zeroWidth.data() + 18);
    QByteArray hugeHeight = bytes;
    qToLittleEndian<qint32>(0x7FFFFFFF, hugeHeight.data() + 22);
    QByteArray pixelsPastTheEnd = bytes;
    qToLittleEndian<quint32>(0xFFFFFFF0u, pixelsPastTheEnd.data() + 10);
    QByteArray oddHeader = bytes;
    qToLittleEndian<quint32>(20, oddHeader.data() + 14);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not BM", notBm},
        {"8 bits", eightBit.Bytes()},
        {"run-length compressed", rle.Bytes()},
        {"zero width", zeroWidth},
        {"rows missing", hugeHeight},
        {"pixel offset past the end", pixelsPastTheEnd},
        {"header cut off", bytes.left(30)},
        {"pixels cut off", bytes.left(bytes.size() - 1)},
        {"unknown header size", oddHeader},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(Decode({c.picture}).has_value()) << c.name;
}

} // namespace
