#pragma once
// The password-keyed Blowfish codec shared by the launcher and the operator's tools.
//
// Key: SHA-256 of the passphrase's UTF-16LE bytes. One encipher pass writes an 8-byte random IV
// followed by ciphertext of exactly the plaintext's length (CBC with ciphertext stealing, CS3, for
// 9 bytes and more; 1 to 8 bytes are XORed with Blowfish(IV); empty stays empty), so every pass
// adds 8 bytes. Blowfish and SHA-256 from GNU Nettle.
#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vantor {

inline constexpr int kCipherOverhead = 8;

class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One pass, with a fresh IV from the system's random source. Does not throw.
QByteArray EncipherBytes(QByteArrayView plain, const QString &passphrase);
// One pass. Throws CipherError when the input is shorter than the IV.
QByteArray DecipherBytes(QByteArrayView cipher, const QString &passphrase);

namespace detail {
// EncipherBytes with a given 8-byte IV instead of a random one, for tests that pin the bytes.
QByteArray EncipherBytesWithIv(QByteArrayView plain, const QString &passphrase, QByteArrayView iv);
} // namespace detail

// "encipher string": UTF-8 of text, enciphered, as standard Base64.
QString EncipherString(const QString &text, const QString &passphrase);
// "decipher string": the reverse. Throws CipherError on bad Base64 or a short input.
QString DecipherString(const QString &base64, const QString &passphrase);
// "decipher string, fixed key": with the fixed 219-character passphrase.
QString DecipherStringFixed(const QString &base64);
QString EncipherStringFixed(const QString &text);
// "encipher memory": bytes in, standard Base64 (with '=' padding) of the cipher bytes out.
QString EncipherMemory(QByteArrayView bytes, const QString &passphrase);
// "encipher memory, fixed key": with the start-record passphrase.
QString EncipherMemoryFixed(QByteArrayView bytes);
QByteArray DecipherMemoryFixed(const QString &base64);

} // namespace vantor
