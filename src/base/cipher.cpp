#include "base/cipher.h"

#include "base/constants.h"

#include <botan/auto_rng.h>
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>

#include <memory>

namespace vantor {
namespace {
constexpr size_t kBlock = 8;

Botan::secure_vector<uint8_t> KeyFor(const QString &passphrase)
{
    auto sha = Botan::HashFunction::create_or_throw("SHA-256");
    for (const QChar c : passphrase) {
        const char16_t u = c.unicode();
        const uint8_t le[2] = {uint8_t(u & 0xFF), uint8_t(u >> 8)};
        sha->update(le, 2);
    }
    return sha->final();
}

const uint8_t *Bytes(QByteArrayView v)
{
    return reinterpret_cast<const uint8_t *>(v.data());
}

// For 1..8 bytes CBC-CTS is undefined; XOR with the enciphered IV instead (same in both directions).
QByteArray ShortPass(QByteArrayView iv, QByteArrayView data, const Botan::secure_vector<uint8_t> &key)
{
    auto bf = Botan::BlockCipher::create_or_throw("Blowfish");
    bf->set_key(key);
    uint8_t pad[kBlock];
    bf->encrypt_n(Bytes(iv), pad, 1);
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        out[i] = char(uint8_t(data[i]) ^ pad[i]);
    return out;
}

QByteArray CtsPass(QByteArrayView iv, QByteArrayView data, const Botan::secure_vector<uint8_t> &key,
                   Botan::Cipher_Dir dir)
{
    auto mode = Botan::Cipher_Mode::create_or_throw("Blowfish/CBC/CTS", dir);
    mode->set_key(key);
    mode->start(Bytes(iv), kBlock);
    Botan::secure_vector<uint8_t> buf(Bytes(data), Bytes(data) + data.size());
    mode->finish(buf);
    return QByteArray(reinterpret_cast<const char *>(buf.data()), qsizetype(buf.size()));
}

QString ToBase64(const QByteArray &b)
{
    return QString::fromLatin1(b.toBase64());
}

QByteArray FromBase64Strict(const QString &text)
{
    auto r = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        throw CipherError("not a Base64 text");
    return *r;
}
} // namespace

QByteArray EncipherBytes(QByteArrayView plain, const QString &passphrase)
{
    try {
        const auto key = KeyFor(passphrase);
        QByteArray iv(kBlock, Qt::Uninitialized);
        Botan::AutoSeeded_RNG rng;
        rng.randomize(reinterpret_cast<uint8_t *>(iv.data()), kBlock);
        if (plain.isEmpty())
            return iv;
        const QByteArray body =
            plain.size() <= qsizetype(kBlock) ? ShortPass(iv, plain, key) : CtsPass(iv, plain, key, Botan::ENCRYPTION);
        return iv + body;
    } catch (const Botan::Exception &e) {
        throw CipherError(e.what());
    }
}

QByteArray DecipherBytes(QByteArrayView cipher, const QString &passphrase)
{
    if (cipher.size() < qsizetype(kBlock))
        throw CipherError("enciphered data shorter than its IV");
    try {
        const auto key = KeyFor(passphrase);
        const QByteArrayView iv = cipher.first(kBlock);
        const QByteArrayView body = cipher.sliced(kBlock);
        if (body.isEmpty())
            return QByteArray();
        return body.size() <= qsizetype(kBlock) ? ShortPass(iv, body, key) : CtsPass(iv, body, key, Botan::DECRYPTION);
    } catch (const Botan::Exception &e) {
        throw CipherError(e.what());
    }
}

QString EncipherString(const QString &text, const QString &passphrase)
{
    return ToBase64(EncipherBytes(text.toUtf8(), passphrase));
}

QString DecipherString(const QString &base64, const QString &passphrase)
{
    return QString::fromUtf8(DecipherBytes(FromBase64Strict(base64), passphrase));
}

QString DecipherStringFixed(const QString &base64)
{
    return DecipherString(base64, QString::fromLatin1(kFixedPass));
}
QString EncipherStringFixed(const QString &text)
{
    return EncipherString(text, QString::fromLatin1(kFixedPass));
}

QString EncipherMemory(QByteArrayView bytes, const QString &passphrase)
{
    return ToBase64(EncipherBytes(bytes, passphrase));
}

QString EncipherMemoryFixed(QByteArrayView bytes)
{
    return EncipherMemory(bytes, QString::fromLatin1(kStartRecordPass));
}

QByteArray DecipherMemoryFixed(const QString &base64)
{
    return DecipherBytes(FromBase64Strict(base64), QString::fromLatin1(kStartRecordPass));
}

} // namespace vantor
