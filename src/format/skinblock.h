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
// A skin damaged after the root object's header still makes a block, as the launcher shows every
// control read before the damage: a damaged binary stream is kept as it stands, damaged text keeps
// what was read before the error. `warning` then says where the damage is; a caller that passes no
// `warning` gets the damage as an error instead.
QByteArray BuildSkinBlock(const QByteArray &skinFileBytes, QString *error = nullptr, QString *warning = nullptr);

// Deciphers and inflates a skin block into its component stream (not checked further).
std::optional<QByteArray> OpenSkinBlock(QByteArrayView block, QString *error = nullptr);

} // namespace vantor::skin
