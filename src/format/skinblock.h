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
// Largest skin file vantor-pack takes, in either form.
inline constexpr qint64 kMaxSkinFileSize = kMaxSkinStreamSize;
// Piece size in which the inflated stream is produced.
inline constexpr int kInflatePiece = 32768;

// skinFileBytes: the text form or a binary stream starting with "TPF0" (checked by reading it
// whole, within the tree's memory bound). Returns an empty array and sets `error` (with line and
// column for text) on failure, also for a stream larger than the launcher takes.
// A skin damaged after the root object's header can still make a block, as the launcher shows
// every control read before the damage: a damaged binary stream is kept as it stands, damaged text
// keeps what was read before the error. Only a caller that passes `warning` gets that block (and
// the damage in `warning`); without it the damage is an error.
// The bytes are taken by value: a caller that moves them in lets them go as soon as they are read.
QByteArray BuildSkinBlock(QByteArray skinFileBytes, QString *error = nullptr, QString *warning = nullptr);

// Deciphers and inflates a skin block into its component stream (not checked further).
std::optional<QByteArray> OpenSkinBlock(QByteArrayView block, QString *error = nullptr);

} // namespace vantor::skin
