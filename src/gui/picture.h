#pragma once
// A skin picture: the bytes of one graphic in its own file format, as the skin stores them, plus
// the decoded first frame. Animated GIFs keep their bytes so that a movie can play them.
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <optional>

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

// Decodes a graphic in its own file format (PNG, GIF, BMP, JPEG; told apart by their signatures).
std::optional<TPicture> DecodeGraphic(QByteArrayView bytes);

// Decodes a picture property's data as the skin stores it: a short string naming the graphic class
// ("TPngImage", "TBitmap", ...) and then the graphic. Also accepted: the graphic with a 32-bit size
// before it (how bitmaps store themselves) and the bare graphic. nullopt when nothing decodes.
std::optional<TPicture> DecodePictureData(QByteArrayView data);

} // namespace vantor
