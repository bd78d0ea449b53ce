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

// The pixels the pictures of one skin may take together; a picture that does not fit the rest is
// refused like an unreadable one. Whoever builds the skin owns it and hands it to the decoding; it
// may be shared by threads.
class TPictureBudget {
public:
    explicit TPictureBudget(qint64 pixels) : FLeft(pixels) {}
    TPictureBudget(const TPictureBudget &) = delete;
    TPictureBudget &operator=(const TPictureBudget &) = delete;

    // Takes `pixels` from the rest; false (and nothing taken) when they do not fit.
    bool Take(qint64 pixels);

private:
    std::atomic<qint64> FLeft;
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
// there are decoded, and refused, when they are used). DecodePictureData, handed this prefetch,
// takes the picture for exactly these bytes from here, waiting for it when it is being decoded.
// The destructor stops the workers and waits for them.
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

    std::vector<Entry> FEntries;
    TPictureBudget FBudget;
    std::atomic<std::size_t> FNext{0};
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::condition_variable FReady;
    std::vector<std::thread> FWorkers;
};

// Decodes a graphic in its own file format (PNG, GIF, BMP, JPEG; told apart by their signatures),
// charging its pixels to `budget` when one is given.
std::optional<TPicture> DecodeGraphic(QByteArrayView bytes, TPictureBudget *budget = nullptr);

// Decodes a picture property's data as the skin stores it: a short string naming the graphic class
// ("TPngImage", "TBitmap", ...) and then the graphic. Also accepted: the graphic with a 32-bit size
// before it (how bitmaps store themselves) and the bare graphic. nullopt when nothing decodes.
// A picture `prefetch` decoded ahead is taken from there; either way it is charged to `budget`.
std::optional<TPicture> DecodePictureData(QByteArrayView data, TPictureBudget *budget = nullptr,
                                          TPicturePrefetch *prefetch = nullptr);

} // namespace vantor
