#include "base/cipher.h"

#include "base/constants.h"

#include <QRandomGenerator>

#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <nettle/memxor.h>
#include <nettle/sha2.h>

#include <cstring>

namespace vantor {
namespace {
constexpr size_t kBlock = BLOWFISH_BLOCK_SIZE;
static_assert(kBlock == 8);

struct TKey {
    blowfish_ctx ctx;
};

// Blowfish keyed with the SHA-256 of the passphrase's UTF-16LE bytes (32 key bytes).
TKey KeyFor(const QString &passphrase)
{
    sha256_ctx sha;
    sha256_init(&sha);
    for (const QChar c : passphrase) {
        const char16_t u = c.unicode();
        const uint8_t le[2] = {uint8_t(u & 0xFF), uint8_t(u >> 8)};
        sha256_update(&sha, 2, le);
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&sha, sizeof digest, digest);
    TKey key;
    // Nettle answers 0 for a "weak" key (an S-box entry repeated) but has set up the whole
    // schedule by then; the codec has always used every key, so the answer is not looked at.
    (void)blowfish_set_key(&key.ctx, sizeof digest, digest);
    return key;
}

// Nettle's mode functions take the block function in this generic form.
void BlowfishEncrypt(const void *ctx, size_t length, uint8_t *dst, const uint8_t *src)
{
    blowfish_encrypt(static_cast<const blowfish_ctx *>(ctx), length, dst, src);
}

void BlowfishDecrypt(const void *ctx, size_t length, uint8_t *dst, const uint8_t *src)
{
    blowfish_decrypt(static_cast<const blowfish_ctx *>(ctx), length, dst, src);
}

void Encrypt(const TKey &key, uint8_t *dst, const uint8_t *src)
{
    blowfish_encrypt(&key.ctx, kBlock, dst, src);
}

void Decrypt(const TKey &key, uint8_t *dst, const uint8_t *src)
{
    blowfish_decrypt(&key.ctx, kBlock, dst, src);
}

const uint8_t *Bytes(QByteArrayView v)
{
    return reinterpret_cast<const uint8_t *>(v.data());
}

uint8_t *Bytes(QByteArray &v)
{
    return reinterpret_cast<uint8_t *>(v.data());
}

// For 1..8 bytes CBC-CTS is undefined; XOR with the enciphered IV instead (same in both directions).
QByteArray ShortPass(QByteArrayView iv, QByteArrayView data, const TKey &key)
{
    uint8_t pad[kBlock];
    Encrypt(key, pad, Bytes(iv));
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        out[i] = char(uint8_t(data[i]) ^ pad[i]);
    return out;
}

// Where the stolen blocks lie in `n` (9 or more) bytes: r bytes in the last, possibly partial
// block (1..8), m bytes of plain CBC before the last two.
struct TCtsSplit {
    size_t r;
    size_t m;
};

TCtsSplit CtsSplit(size_t n)
{
    const size_t r = n % kBlock == 0 ? kBlock : n % kBlock;
    return {r, n - r - kBlock};
}

// CBC with ciphertext stealing, variant CS3 (the last two blocks always swapped, the last one cut to
// the plaintext's length), for 9 bytes and more; the bytes on file were made that way.
// With r the bytes of the last (possibly partial) block, 1..8, and m the bytes before the last
// two blocks: plain CBC over the first m bytes, then X = E(P[m..m+8) ^ C_prev),
// Y = E(X ^ (P_last zero-padded)), written as Y followed by the first r bytes of X.
QByteArray CtsEncrypt(QByteArrayView iv, QByteArrayView data, const TKey &key)
{
    const auto [r, m] = CtsSplit(size_t(data.size()));
    QByteArray out(data.size(), Qt::Uninitialized);
    uint8_t *dst = Bytes(out);
    const uint8_t *src = Bytes(data);
    uint8_t chain[kBlock];
    std::memcpy(chain, Bytes(iv), kBlock);
    if (m > 0) // chain ends as the last ciphertext block
        cbc_encrypt(&key.ctx, BlowfishEncrypt, kBlock, chain, m, dst, src);
    uint8_t x[kBlock];
    memxor3(x, chain, src + m, kBlock);
    Encrypt(key, x, x);
    uint8_t y[kBlock];
    std::memcpy(y, x, kBlock);
    memxor(y, src + m + kBlock, r);
    Encrypt(key, dst + m, y);
    std::memcpy(dst + m + kBlock, x, r);
    return out;
}

// The reverse: D(Y) = X ^ (P_last zero-padded), so P_last = D(Y) ^ X for the first r bytes and X
// is those r bytes followed by the rest of D(Y); then P[m..m+8) = D(X) ^ C_prev.
QByteArray CtsDecrypt(QByteArrayView iv, QByteArrayView data, const TKey &key)
{
    const auto [r, m] = CtsSplit(size_t(data.size()));
    QByteArray out(data.size(), Qt::Uninitialized);
    uint8_t *dst = Bytes(out);
    const uint8_t *src = Bytes(data);
    uint8_t chain[kBlock];
    std::memcpy(chain, Bytes(iv), kBlock);
    if (m > 0) // chain ends as the last ciphertext block of the first m bytes
        cbc_decrypt(&key.ctx, BlowfishDecrypt, kBlock, chain, m, dst, src);
    uint8_t x[kBlock];
    Decrypt(key, x, src + m);
    memxor3(dst + m + kBlock, x, src + m + kBlock, r);
    std::memcpy(x, src + m + kBlock, r);
    Decrypt(key, dst + m, x);
    memxor(dst + m, chain, kBlock);
    return out;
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

namespace detail {
QByteArray EncipherBytesWithIv(QByteArrayView plain, const QString &passphrase, QByteArrayView iv)
{
    if (iv.size() != qsizetype(kBlock))
        throw CipherError("the IV is not 8 bytes");
    QByteArray out = iv.toByteArray();
    if (plain.isEmpty())
        return out;
    const TKey key = KeyFor(passphrase);
    out += plain.size() <= qsizetype(kBlock) ? ShortPass(iv, plain, key) : CtsEncrypt(iv, plain, key);
    return out;
}
} // namespace detail

QByteArray EncipherBytes(QByteArrayView plain, const QString &passphrase)
{
    // The IV from the system's random source (getrandom on Linux, RtlGenRandom on Windows).
    quint32 iv[kBlock / 4];
    QRandomGenerator::system()->fillRange(iv);
    return detail::EncipherBytesWithIv(plain, passphrase, QByteArrayView(reinterpret_cast<const char *>(iv), kBlock));
}

QByteArray DecipherBytes(QByteArrayView cipher, const QString &passphrase)
{
    if (cipher.size() < qsizetype(kBlock))
        throw CipherError("enciphered data shorter than its IV");
    const QByteArrayView iv = cipher.first(kBlock);
    const QByteArrayView body = cipher.sliced(kBlock);
    if (body.isEmpty())
        return QByteArray();
    const TKey key = KeyFor(passphrase);
    return body.size() <= qsizetype(kBlock) ? ShortPass(iv, body, key) : CtsDecrypt(iv, body, key);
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
