#include "gui/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

namespace vantor {

namespace {

thread_local qint64 *g_pixelBudget = nullptr;

QByteArray SniffFormat(QByteArrayView bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return {};
}

} // namespace

TPictureBudget::TPictureBudget(qint64 pixels) : left_(pixels)
{
    g_pixelBudget = &left_;
}
TPictureBudget::~TPictureBudget()
{
    g_pixelBudget = nullptr;
}

std::optional<TPicture> DecodeGraphic(QByteArrayView bytes)
{
    const QByteArray format = SniffFormat(bytes);
    if (format.isEmpty())
        return std::nullopt;
    TPicture picture;
    picture.format = format;
    picture.bytes = bytes.toByteArray();
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    // Check the stated size before anything is allocated for the pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        qint64(size.width()) * size.height() > kMaxPicturePixels)
        return std::nullopt;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (g_pixelBudget) {
        if (pixels > *g_pixelBudget)
            return std::nullopt;
        *g_pixelBudget -= pixels;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    picture.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (format == "gif") {
        // Counting frames walks the whole file; a reader of its own keeps the first one intact.
        QBuffer frames(&picture.bytes);
        frames.open(QIODevice::ReadOnly);
        QImageReader counter(&frames, format);
        picture.animated = counter.supportsAnimation() && counter.imageCount() > 1;
    }
    return picture;
}

namespace {

std::optional<TPicture> DecodeWithoutClassName(QByteArrayView data)
{
    if (auto picture = DecodeGraphic(data))
        return picture;
    // A 32-bit size, then the graphic (bitmaps, JPEG images).
    if (data.size() > 4) {
        const quint32 size = qFromLittleEndian<quint32>(data.data());
        const QByteArrayView rest = data.sliced(4);
        if (size > 0 && size <= static_cast<quint32>(rest.size()))
            return DecodeGraphic(rest.first(size));
    }
    return std::nullopt;
}

} // namespace

std::optional<TPicture> DecodePictureData(QByteArrayView data)
{
    // Class name first: one length byte, then an identifier starting with 'T'.
    if (!data.isEmpty()) {
        const int length = static_cast<quint8>(data[0]);
        if (length > 0 && 1 + length <= data.size() && data[1] == 'T') {
            if (auto picture = DecodeWithoutClassName(data.sliced(1 + length)))
                return picture;
        }
    }
    return DecodeWithoutClassName(data);
}

} // namespace vantor
