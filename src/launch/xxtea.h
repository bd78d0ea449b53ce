#pragma once
// XXTEA (the corrected block TEA) over whole buffers, as the game client's environment file uses it:
// the data is packed into little-endian words with its byte length appended as one more word, so
// the reader knows where the zero fill starts. Delta 0x9E3779B9, 6 + 52 / words rounds, the key
// text zero-filled to 16 bytes and read as four little-endian words.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantor {

using TXxteaKey = std::array<std::uint32_t, 4>;

// The key bytes, zero-filled (or cut) to 16 bytes, as four little-endian words.
TXxteaKey XxteaKeyFromBytes(QByteArrayView key);

// The block cipher itself on n >= 2 words, in place; fewer words are left as they are.
void XxteaEncipherWords(std::vector<std::uint32_t> &words, const TXxteaKey &key);
void XxteaDecipherWords(std::vector<std::uint32_t> &words, const TXxteaKey &key);

// The data as words, zero-filled, with the length word appended, enciphered, as little-endian
// bytes: 4 * (ceil(n / 4) + 1) bytes. Empty data gives empty bytes.
QByteArray XxteaEncrypt(QByteArrayView data, QByteArrayView key);

// The inverse: deciphers and returns the data the length word names. nullopt (with `error`) when
// the size is not a whole number of at least two words, or the length word does not fit the word
// count, or the zero fill is not zero - all signs of a wrong key or damaged bytes.
std::optional<QByteArray> XxteaDecrypt(QByteArrayView cipher, QByteArrayView key, QString *error = nullptr);

} // namespace vantor
