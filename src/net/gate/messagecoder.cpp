/*
 * Implements the gate's Base64 variant and the header coder built on it. EncodeMessage lays the
 * five header fields little-endian into a zeroed 32-byte block, enciphers it with AES-128 and
 * writes it as 44 characters, and DecodeMessage runs the same path backwards. SetPassWord derives
 * both key schedules from a password, and SetServerKey feeds it a deciphered server key, so the
 * key in use is the password set last.
 */
#include "net/gate/messagecoder.h"

#include "base/cipher.h"
#include "platform/codepage.h"

#include <QtEndian>

#include <nettle/aes.h>

#include <array>
#include <cstring>

namespace vantor::net {
namespace {

constexpr char kAlphabet[] = "<>ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~[]&^|?@{}=";
static_assert(sizeof(kAlphabet) - 1 == 65, "64 symbols and the padding character");
// Index of '=', the alphabet's 65th character, which the decode table maps here and the decoder
// treats as the end of a group.
constexpr uint8_t kPad = 64;
constexpr uint8_t kInvalid = 255;
constexpr qsizetype kAesBlock = 16;

// Every byte starts as kInvalid, then each of the 65 alphabet characters gets its index, so '='
// reads as kPad and any other byte as 255.
constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> t{};
    for (auto &v : t)
        v = kInvalid;
    for (int i = 0; i < 65; ++i)
        t[uint8_t(kAlphabet[i])] = uint8_t(i);
    return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

QByteArray EncodeBase64Variant(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    QByteArray out;
    // Four characters per started group of three bytes, so the 32-byte header block gives (32 + 2)
    // / 3 * 4 = 44.
    out.reserve((n + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out.append(kAlphabet[(v >> 18) & 63]);
        out.append(kAlphabet[(v >> 12) & 63]);
        out.append(kAlphabet[(v >> 6) & 63]);
        out.append(kAlphabet[v & 63]);
    }
    // Two leftover bytes give three symbols and one '=', and one leftover byte gives two symbols
    // and "==". The header block, 30 bytes in full groups plus 2, ends with a single '='.
    if (n - i == 2) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out.append(kAlphabet[(v >> 18) & 63]);
        out.append(kAlphabet[(v >> 12) & 63]);
        out.append(kAlphabet[(v >> 6) & 63]);
        out.append('=');
    } else if (n - i == 1) {
        const uint32_t v = uint32_t(p[i]) << 16;
        out.append(kAlphabet[(v >> 18) & 63]);
        out.append(kAlphabet[(v >> 12) & 63]);
        out.append("==");
    }
    return out;
}

qsizetype DecodeBase64Variant(QByteArrayView text, char *out, qsizetype capacity)
{
    const qsizetype n = text.size();
    qsizetype pos = 0;
    qsizetype written = 0;
    // Every character comes through here: past the end reads as padding, so a short last group
    // ends early instead of reading beyond the input.
    auto at = [&](qsizetype i) -> uint8_t { return i < n ? kDecode[uint8_t(text[i])] : kPad; };
    auto put = [&](uint8_t b) {
        if (written >= capacity)
            return false;
        out[written++] = char(b);
        return true;
    };
    while (pos < n) {
        if (IsLineBreak(text[pos])) {
            ++pos;
            if (pos >= n)
                break;
        }
        const uint8_t s1 = at(pos), s2 = at(pos + 1), s3 = at(pos + 2), s4 = at(pos + 3);
        pos += 4;
        // The first byte of a group is always written, built from all of s1 and the top two bits
        // of s2. A third symbol that is padding ends the group after this one byte.
        if (!put(uint8_t(((s1 & 63) << 2) | ((s2 & 48) >> 4))))
            break;
        if (s3 == kPad)
            continue;
        if (!put(uint8_t(((s2 & 15) << 4) | ((s3 & 60) >> 2))))
            break;
        if (s4 == kPad)
            continue;
        if (!put(uint8_t(((s3 & 3) << 6) | (s4 & 63))))
            break;
    }
    return written;
}

QByteArray DecodeBase64Variant(QByteArrayView text)
{
    // A short last group still yields at most three bytes, hence the rounding up.
    QByteArray out((text.size() + 3) / 4 * 3, Qt::Uninitialized);
    // For a 44-character header text, 33 bytes are reserved and 32 written: ten full groups give
    // 30, and the last group, ending in '=', gives two.
    out.truncate(DecodeBase64Variant(text, out.data(), out.size()));
    return out;
}

struct TMessageCoder::TKeys {
    aes128_ctx Encrypt;
    aes128_ctx Decrypt;

    void Set(const uint8_t *key)
    {
        aes128_set_encrypt_key(&Encrypt, key);
        // Nettle deciphers with its own schedule, derived here from the encryption schedule rather
        // than set from the key again.
        aes128_invert_key(&Decrypt, &Encrypt);
    }
};
static_assert(kCoderKeySize == AES128_KEY_SIZE && kAesBlock == AES_BLOCK_SIZE);

TMessageCoder::TMessageCoder() : FKeys(std::make_unique<TKeys>())
{
    // The empty password's key (all zeros), so the coder is usable before a password is set.
    const uint8_t zero[kCoderKeySize] = {};
    FKeys->Set(zero);
}

TMessageCoder::~TMessageCoder() = default;

void TMessageCoder::SetPassWord(const QByteArray &value)
{
    if (value == FPassWord)
        return;
    FPassWord = value;
    // For example, a 5-byte password fills the first 5 key bytes and leaves 11 zeros. Bytes past
    // the 16th are ignored by the key, though FPassWord keeps them all.
    uint8_t key[kCoderKeySize] = {};
    std::memcpy(key, value.constData(), size_t(std::min<qsizetype>(kCoderKeySize, value.size())));
    FKeys->Set(key);
    ++FKeySetups;
}

TDefaultMessage TMessageCoder::DecodeMessage(QByteArrayView value) const
{
    uint8_t block[kHeaderBlockSize] = {};
    // The block starts zeroed, so shorter input leaves trailing zeros, and the capacity stops
    // decoding at 32 bytes.
    DecodeBase64Variant(value, reinterpret_cast<char *>(block), kHeaderBlockSize);
    aes128_decrypt(&FKeys->Decrypt, kHeaderBlockSize, block, block); // each block on its own (ECB)
    TDefaultMessage m;
    // Only the first 12 bytes carry fields, at offsets 0, 4, 6, 8 and 10; the other 20 decrypted
    // bytes are ignored.
    m.Recog = qFromLittleEndian<int32_t>(block + 0);
    m.Ident = qFromLittleEndian<uint16_t>(block + 4);
    m.Param = qFromLittleEndian<uint16_t>(block + 6);
    m.Tag = qFromLittleEndian<uint16_t>(block + 8);
    m.Series = qFromLittleEndian<uint16_t>(block + 10);
    return m;
}

QByteArray TMessageCoder::EncodeMessage(const TDefaultMessage &msg) const
{
    uint8_t block[kHeaderBlockSize] = {};
    qToLittleEndian<int32_t>(msg.Recog, block + 0);
    qToLittleEndian<uint16_t>(msg.Ident, block + 4);
    qToLittleEndian<uint16_t>(msg.Param, block + 6);
    qToLittleEndian<uint16_t>(msg.Tag, block + 8);
    qToLittleEndian<uint16_t>(msg.Series, block + 10);
    aes128_encrypt(&FKeys->Encrypt, kHeaderBlockSize, block, block); // each block on its own (ECB)
    return EncodeBase64Variant(QByteArrayView(reinterpret_cast<const char *>(block), kHeaderBlockSize));
}

TServerKeyResult SetServerKey(TMessageCoder &coder, const QString &key)
{
    if (key.isEmpty())
        return {false, QStringLiteral("no key")}; // servers from the documents carry none
    QString plain;
    try {
        plain = DecipherStringFixed(key);
    } catch (const CipherError &e) {
        // A broken key text must not end the connection attempt: the current password stays.
        return {false, QString::fromUtf8(e.what())};
    }
    if (plain.isEmpty())
        return {false, QStringLiteral("the key deciphers to nothing")};
    // The password is set only after both checks pass, so any failure leaves the coder's key as it
    // was.
    coder.SetPassWord(platform::ToAnsi(plain));
    return {true, QString()};
}

QByteArray EncodeText(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    return EncodeBase64Variant(text.toUtf8());
}

QString DecodeText(QByteArrayView text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromUtf8(DecodeBase64Variant(text));
}

} // namespace vantor::net
