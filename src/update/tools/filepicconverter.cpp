/*
 * Extracts a file's bytes from the pixel rows of an uncompressed BMP. PICToFile reads the whole
 * picture into memory under a size bound, then checks the file and information headers through
 * THeader, whose Has guards every offset. It then walks the rows top first and copies the first
 * 3*W bytes of each to the output until the stored length is reached.
 */
#include "update/tools/filepicconverter.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

namespace vantor {
namespace {

// Offsets of the file header and of the information headers (the old 12-byte one and the
// 40-byte one with its later extensions).
constexpr qint64 kFileHeaderSize = 14;
constexpr qint64 kOffPixelData = 10;
constexpr qint64 kOffInfoSize = 14;
constexpr qint64 kCoreInfoSize = 12;
constexpr qint64 kInfoSize = 40;
constexpr qint64 kOffWidth = 18;
constexpr qint64 kOffHeight = 22;
constexpr qint64 kOffCoreBitCount = 24;
constexpr qint64 kOffBitCount = 28;
constexpr qint64 kOffCompression = 30;
constexpr quint32 kCompressionNone = 0;
constexpr quint32 kCompressionBitFields = 3;
// Row 0's payload begins after the four length bytes and the two unused ones.
constexpr qint64 kPayloadStartRow0 = 6;
// Far beyond any picture the size bound allows; keeps the arithmetic below far from overflow.
constexpr qint64 kMaxSide = 1 << 20;

// Sets the reason when a pointer is given and always returns false, so each check can return in
// one line.
bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// All reads of the header go through here: nothing is read outside the bytes.
class THeader {
public:
    explicit THeader(const QByteArray &bytes) : FBytes(bytes) {}
    // Has is the only bounds check; each reader below must follow a Has that covers its bytes.
    bool Has(qint64 offset, qint64 size) const { return offset >= 0 && size >= 0 && offset + size <= FBytes.size(); }
    quint16 U16(qint64 at) const { return qFromLittleEndian<quint16>(FBytes.constData() + at); }
    quint32 U32(qint64 at) const { return qFromLittleEndian<quint32>(FBytes.constData() + at); }
    qint32 I32(qint64 at) const { return qFromLittleEndian<qint32>(FBytes.constData() + at); }
    qint16 I16(qint64 at) const { return qFromLittleEndian<qint16>(FBytes.constData() + at); }

private:
    // The header holds a reference, so it must not outlive the bytes it reads.
    const QByteArray &FBytes;
};

} // namespace

bool PICToFile(QIODevice &Picture, QIODevice &Output, QString *error)
{
    // Reads one byte past the limit, so a picture of exactly the limit passes and anything larger
    // is caught and refused.
    const QByteArray bytes = Picture.read(kMaxPictureBytes + 1);
    if (bytes.size() > kMaxPictureBytes)
        return Fail(error, QStringLiteral("picture larger than %1 bytes").arg(kMaxPictureBytes));
    const THeader h(bytes);
    // Eighteen bytes cover the file header and the information header's size field at offset 14.
    if (!h.Has(0, kFileHeaderSize + 4) || bytes[0] != 'B' || bytes[1] != 'M')
        return Fail(error, QStringLiteral("not a bitmap file"));

    const quint32 infoSize = h.U32(kOffInfoSize);
    qint64 width = 0;
    qint64 height = 0;
    int bitCount = 0;
    quint32 compression = kCompressionNone;
    if (infoSize == kCoreInfoSize) {
        if (!h.Has(kOffInfoSize, kCoreInfoSize))
            return Fail(error, QStringLiteral("bitmap header cut off"));
        // The old header stores width and height as 16-bit values, the height right after the
        // width at offset 20, and the bit count at 24.
        width = h.I16(kOffWidth);
        height = h.I16(kOffWidth + 2);
        bitCount = h.U16(kOffCoreBitCount);
    } else if (infoSize >= kInfoSize) {
        if (!h.Has(kOffInfoSize, kInfoSize))
            return Fail(error, QStringLiteral("bitmap header cut off"));
        width = h.I32(kOffWidth);
        height = h.I32(kOffHeight);
        bitCount = h.U16(kOffBitCount);
        compression = h.U32(kOffCompression);
    } else {
        return Fail(error, QStringLiteral("unknown bitmap header of %1 bytes").arg(infoSize));
    }
    if (bitCount != 24 && bitCount != 32)
        return Fail(error, QStringLiteral("bitmap of %1 bits per pixel, not 24 or 32").arg(bitCount));
    // Bit fields are accepted only at 32 bits, where the bytes are still copied as stored.
    if (compression != kCompressionNone && !(bitCount == 32 && compression == kCompressionBitFields))
        return Fail(error, QStringLiteral("compressed bitmap (method %1)").arg(compression));
    // A negative height stores the top row first.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return Fail(error, QStringLiteral("bitmap of %1 x %2 pixels").arg(width).arg(height));

    // Rows are padded to whole 4-byte words: a width of 5 at 24 bits needs 15 bytes and is stored
    // in (120 + 31) / 32 * 4 = 16.
    const qint64 stride = (width * bitCount + 31) / 32 * 4;
    const qint64 pixels = h.U32(kOffPixelData);
    // With both sides at most 2^20, stride * height stays below 2^43, well within qint64.
    if (!h.Has(pixels, stride * height))
        return Fail(error, QStringLiteral("bitmap pixels cut off"));

    // Maps a top-first row number to its stored place: a bottom-up picture keeps its top row last.
    const auto row = [&](qint64 r) { return bytes.constData() + pixels + (topDown ? r : height - 1 - r) * stride; };
    // Every stored row has at least four bytes, so the length is always there.
    const qint64 length = qFromLittleEndian<qint32>(row(0));
    // Only 3*W bytes per row carry payload, also at 32 bits, where the rest of each row is
    // skipped.
    const qint64 rowBytes = 3 * width;
    qint64 written = 0;
    // A length of zero or below never enters the loop, so nothing is written.
    for (qint64 r = 0; r < height && written < length; ++r) {
        const qint64 skip = r == 0 ? kPayloadStartRow0 : 0;
        const qint64 available = rowBytes - skip;
        // With width 2, row 0 has 6 - 6 = 0 bytes left and gives none; the payload then starts in
        // row 1.
        if (available <= 0)
            continue;
        const qint64 n = qMin(available, length - written);
        if (Output.write(row(r) + skip, n) != n)
            return Fail(error, QStringLiteral("cannot write the payload: %1").arg(Output.errorString()));
        written += n;
    }
    return true;
}

} // namespace vantor
