#pragma once
// The skin block appended to a launcher copy: a component stream, zlib-compressed (RFC 1950,
// with header), enciphered in one pass with the skin passphrase.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vantor::skin {

// Upper bound on the inflated size; anything larger is refused as damaged.
inline constexpr qint64 kMaxSkinStreamSize = 64 * 1024 * 1024;
// Piece size in which the inflated stream is produced.
inline constexpr int kInflatePiece = 32768;

// skinFileBytes: the text form or a binary stream starting with "TPF0" (checked by reading it
// whole). Returns an empty array and sets `error` (with line and column for text) on failure.
QByteArray BuildSkinBlock(const QByteArray &skinFileBytes, QString *error = nullptr);

// Deciphers and inflates a skin block into its component stream (not checked further).
std::optional<QByteArray> OpenSkinBlock(QByteArrayView block, QString *error = nullptr);

} // namespace vantor::skin
