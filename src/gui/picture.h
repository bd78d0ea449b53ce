#pragma once
// A skin picture: the bytes of one graphic in its own file format, as the skin stores them, plus
// the decoded first frame. Animated GIFs keep their bytes so that a movie can play them.
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vantor {

// Pictures larger than this (either side, or in pixels) are refused as damaged: a few bytes of
// compressed data must not make the launcher allocate hundreds of megabytes.
inline constexpr int kMaxPictureSide = 4096;
inline constexpr qint64 kMaxPicturePixels = 16 * 1024 * 1024;
// All pictures of one skin together.
inline constexpr qint64 kMaxSkinPixels = 32 * 1024 * 1024;

// While one lives, the pictures decoded on this thread share its pixel budget; a picture that does
// not fit the rest is refused like an unreadable one. Budgets do not nest.
class TPictureBudget {
public:
    explicit TPictureBudget(qint64 pixels);
    ~TPictureBudget();
    TPictureBudget(const TPictureBudget &) = delete;
    TPictureBudget &operator=(const TPictureBudget &) = delete;

private:
    qint64 left_;
};

struct TPicture {
    QByteArray format; // "png", "gif", "bmp", "jpeg"
    QByteArray bytes;  // the graphic in its own file format (what the splash window decodes)
    QImage image;      // first frame, ARGB32 premultiplied
    bool animated = false;

    bool isNull() const { return image.isNull(); }
    QSize size() const { return image.size(); }
};

// Decodes the pictures of a skin ahead of their use, on worker threads, while the window's
// controls are made; within a pixel budget of its own shared by the workers (pictures refused
// there are decoded, and refused, when they are used). While it lives, DecodePictureData on the
// creating thread takes the picture for exactly these bytes from here, waiting for it when it is
// being decoded. The destructor stops the workers and waits for them.
class TPicturePrefetch {
public:
    TPicturePrefetch(const std::vector<QByteArrayView> &pictures, qint64 pixels);
    ~TPicturePrefetch();
    TPicturePrefetch(const TPicturePrefetch &) = delete;
    TPicturePrefetch &operator=(const TPicturePrefetch &) = delete;

    // The decoded picture of `data` (same bytes at the same address); nullopt when it was not
    // decoded ahead (not started, refused, or taken already).
    std::optional<TPicture> Take(QByteArrayView data);

private:
    struct Entry {
        QByteArrayView data;
        std::optional<TPicture> picture;
        bool done = false;
    };
    void Decode(Entry &e);

    std::vector<Entry> entries_;
    std::atomic<qint64> budget_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> workers_;
};

// Decodes a graphic in its own file format (PNG, GIF, BMP, JPEG; told apart by their signatures).
std::optional<TPicture> DecodeGraphic(QByteArrayView bytes);

// Decodes a picture property's data as the skin stores it: a short string naming the graphic class
// ("TPngImage", "TBitmap", ...) and then the graphic. Also accepted: the graphic with a 32-bit size
// before it (how bitmaps store themselves) and the bare graphic. nullopt when nothing decodes.
std::optional<TPicture> DecodePictureData(QByteArrayView data);

} // namespace vantor
