#pragma once
// Pictures that carry a file's bytes in their pixels (the album hosting of the update tools).
//
// The picture is an uncompressed bitmap file (BMP) of 24 or 32 bits per pixel. Rows are taken top
// row first; of each row the first 3*W bytes as stored (blue, green, red for 24 bits):
//
//   row 0, bytes 0-3   payload length L, 32-bit signed little-endian
//   row 0, bytes 4-5   not used
//   row 0, bytes 6..   the first 3*W-6 payload bytes
//   rows 1..H-1        3*W payload bytes each
//
// Output stops after exactly L bytes (a length of 0 or below gives none); rows past that write
// nothing. A picture too small for L simply ends the payload early.
#include <QString>

class QIODevice;

namespace vantor {

// Largest picture file read into memory (a 4096 x 4096 picture of 24 bits needs 48 MiB).
inline constexpr qint64 kMaxPictureBytes = 128 * 1024 * 1024;

// Appends the payload of `Picture` (read from its current position to its end) to `Output`.
// False, with `error` set when given, for anything but a well-formed picture of that kind, a
// picture larger than kMaxPictureBytes, or a failed write.
bool PICToFile(QIODevice &Picture, QIODevice &Output, QString *error = nullptr);

} // namespace vantor
