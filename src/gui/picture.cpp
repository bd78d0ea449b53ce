#include "gui/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace vantor {

namespace {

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

bool TPictureBudget::Take(qint64 pixels)
{
    qint64 left = FLeft.load();
    do {
        if (pixels > left)
            return false;
    } while (!FLeft.compare_exchange_weak(left, left - pixels));
    return true;
}

std::optional<TPicture> DecodeGraphic(QByteArrayView bytes, TPictureBudget *budget)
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
    if (budget && !budget->Take(pixels))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    image.convertTo(QImage::Format_ARGB32_Premultiplied); // in place where the depth stays
    picture.image = std::move(image);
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

std::optional<TPicture> DecodeWithoutClassName(QByteArrayView data, TPictureBudget *budget)
{
    if (auto picture = DecodeGraphic(data, budget))
        return picture;
    // A 32-bit size, then the graphic (bitmaps, JPEG images).
    if (data.size() > 4) {
        const quint32 size = qFromLittleEndian<quint32>(data.data());
        const QByteArrayView rest = data.sliced(4);
        if (size > 0 && size <= static_cast<quint32>(rest.size()))
            return DecodeGraphic(rest.first(size), budget);
    }
    return std::nullopt;
}

} // namespace

std::optional<TPicture> DecodePictureData(QByteArrayView data, TPictureBudget *budget, TPicturePrefetch *prefetch)
{
    if (prefetch) {
        if (auto picture = prefetch->Take(data)) {
            const qint64 pixels = qint64(picture->size().width()) * picture->size().height();
            if (budget && !budget->Take(pixels))
                return std::nullopt;
            return picture;
        }
    }
    // Class name first: one length byte, then an identifier starting with 'T'.
    if (!data.isEmpty()) {
        const int length = static_cast<quint8>(data[0]);
        if (length > 0 && 1 + length <= data.size() && data[1] == 'T') {
            if (auto picture = DecodeWithoutClassName(data.sliced(1 + length), budget))
                return picture;
        }
    }
    return DecodeWithoutClassName(data, budget);
}

TPicturePrefetch::TPicturePrefetch(const std::vector<QByteArrayView> &pictures, qint64 pixels)
    : FEntries(pictures.size()), FBudget(pixels)
{
    for (std::size_t i = 0; i < pictures.size(); ++i)
        FEntries[i].data = pictures[i];
    // The process's first image reader looks for the format plugins, matching file names with
    // regular expressions. A thread that ran one must not end on MinGW builds: Qt's per-thread
    // PCRE stack is freed at thread exit through emulated thread-local storage that is already
    // gone, and the launcher jumps into freed memory. The look-up is done here, on the calling
    // thread, so the workers only decode.
    if (!FEntries.empty())
        QImageReader::supportedImageFormats();
    // The workers draw on one shared budget, so all the pictures decoded ahead stay within it
    // whatever the skin holds; a picture refused here is decoded (or refused) when it is used.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    for (int t = 0; t < threads && std::size_t(t) < FEntries.size(); ++t)
        FWorkers.emplace_back([this] {
            for (std::size_t i = FNext++; i < FEntries.size() && !FStop; i = FNext++)
                Decode(FEntries[i]);
        });
}

TPicturePrefetch::~TPicturePrefetch()
{
    FStop = true;
    for (std::thread &w : FWorkers)
        w.join();
}

void TPicturePrefetch::Decode(Entry &e)
{
    std::optional<TPicture> picture = DecodePictureData(e.data, &FBudget);
    std::lock_guard<std::mutex> lock(FMutex);
    e.picture = std::move(picture);
    e.done = true;
    FReady.notify_all();
}

std::optional<TPicture> TPicturePrefetch::Take(QByteArrayView data)
{
    for (Entry &e : FEntries) {
        if (e.data.data() != data.data() || e.data.size() != data.size())
            continue;
        // Decoded by a worker, or being decoded: wait for it. Not started yet: the caller decodes
        // it itself below, as if there were no prefetch.
        std::unique_lock<std::mutex> lock(FMutex);
        if (!e.done && &e - FEntries.data() >= std::ptrdiff_t(FNext))
            return std::nullopt;
        FReady.wait(lock, [&e] { return e.done; });
        e.done = false; // taken: a second use of the same bytes decodes again
        return std::exchange(e.picture, std::nullopt);
    }
    return std::nullopt;
}

} // namespace vantor
