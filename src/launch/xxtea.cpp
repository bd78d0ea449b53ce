/*
 * Implements XXTEA over whole buffers. XxteaKeyFromBytes turns key bytes into four words, and the
 * word-level functions encipher or decipher a vector in place over ring-shaped rounds.
 * XxteaEncrypt and XxteaDecrypt frame bytes as zero-filled words followed by one length word.
 * Decrypt reverses Encrypt step by step; afterwards the length word and the zero fill are its only
 * check that the key and bytes were right.
 */
#include "launch/xxtea.h"

#include <QtEndian>

namespace vantor {
namespace {
constexpr std::uint32_t kDelta = 0x9E3779B9;

std::uint32_t Mix(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e,
                  const TXxteaKey &key)
{
    // The key word is chosen by the position's two low bits xored with e, so successive words and
    // rounds use different key words.
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

std::uint32_t Rounds(std::size_t n)
{
    // E.g. 2 words give 6 + 26 = 32 rounds, and 191 words give 6; callers pass n >= 2, so there is
    // no division by zero.
    return std::uint32_t(6 + 52 / n);
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

TXxteaKey XxteaKeyFromBytes(QByteArrayView key)
{
    unsigned char padded[16] = {};
    // Key bytes past 16 are ignored; shorter keys keep zeros in the remaining bytes.
    for (qsizetype i = 0; i < key.size() && i < 16; ++i)
        padded[i] = static_cast<unsigned char>(key[i]);
    TXxteaKey words{};
    for (int i = 0; i < 4; ++i)
        words[i] = qFromLittleEndian<std::uint32_t>(padded + 4 * i);
    return words;
}

void XxteaEncipherWords(std::vector<std::uint32_t> &v, const TXxteaKey &key)
{
    const std::size_t n = v.size();
    if (n < 2)
        return;
    std::uint32_t rounds = Rounds(n);
    std::uint32_t sum = 0;
    // z starts as the last word, so the first word mixes with its wrap-around neighbour.
    std::uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = 0;
        for (; p < n - 1; ++p) {
            const std::uint32_t y = v[p + 1];
            // Each word is mixed with its already updated left neighbour z and its not yet updated
            // right neighbour y.
            z = v[p] += Mix(sum, y, z, p, e, key);
        }
        const std::uint32_t y = v[0];
        // The last word mixes with the updated first word, closing the ring.
        z = v[n - 1] += Mix(sum, y, z, p, e, key);
    } while (--rounds);
}

void XxteaDecipherWords(std::vector<std::uint32_t> &v, const TXxteaKey &key)
{
    const std::size_t n = v.size();
    if (n < 2)
        return;
    std::uint32_t rounds = Rounds(n);
    // Starts at the sum the encipher's last round reached; both wrap modulo 2^32.
    std::uint32_t sum = rounds * kDelta;
    std::uint32_t y = v[0];
    do {
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = n - 1;
        // Walks backward, undoing the encipher's updates in reverse order.
        for (; p > 0; --p) {
            const std::uint32_t z = v[p - 1];
            y = v[p] -= Mix(sum, y, z, p, e, key);
        }
        const std::uint32_t z = v[n - 1];
        y = v[0] -= Mix(sum, y, z, p, e, key);
        sum -= kDelta;
    } while (--rounds);
}

QByteArray XxteaEncrypt(QByteArrayView data, QByteArrayView key)
{
    if (data.isEmpty())
        return QByteArray();
    const std::size_t dataWords = (std::size_t(data.size()) + 3) / 4;
    // One extra word carries the length, e.g. 5 bytes give 2 data words plus 1, so 12 bytes out.
    std::vector<std::uint32_t> words(dataWords + 1, 0);
    QByteArray filled(qsizetype(dataWords * 4), '\0');
    std::copy(data.begin(), data.end(), filled.begin());
    for (std::size_t i = 0; i < dataWords; ++i)
        words[i] = qFromLittleEndian<std::uint32_t>(filled.constData() + 4 * i);
    // For those 5 bytes the length word is 5.
    words[dataWords] = std::uint32_t(data.size());
    XxteaEncipherWords(words, XxteaKeyFromBytes(key));
    QByteArray out(qsizetype(words.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < words.size(); ++i)
        qToLittleEndian(words[i], out.data() + 4 * i);
    return out;
}

std::optional<QByteArray> XxteaDecrypt(QByteArrayView cipher, QByteArrayView key, QString *error)
{
    // Two words at least: one data word and the length word.
    if (cipher.size() < 8 || cipher.size() % 4 != 0) {
        SetError(error,
                 QStringLiteral("%1 bytes are not a whole number of at least two 32-bit words").arg(cipher.size()));
        return std::nullopt;
    }
    std::vector<std::uint32_t> words(std::size_t(cipher.size() / 4));
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = qFromLittleEndian<std::uint32_t>(cipher.data() + 4 * i);
    XxteaDecipherWords(words, XxteaKeyFromBytes(key));
    const std::size_t dataWords = words.size() - 1;
    const std::uint32_t length = words.back();
    // The writer uses exactly ceil(n / 4) data words; anything else means the key or the bytes are wrong.
    if (length == 0 || (std::size_t(length) + 3) / 4 != dataWords) {
        SetError(error, QStringLiteral("length word %1 does not fit %2 data words (wrong key or damaged data)")
                            .arg(length)
                            .arg(dataWords));
        return std::nullopt;
    }
    QByteArray out(qsizetype(dataWords * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < dataWords; ++i)
        qToLittleEndian(words[i], out.data() + 4 * i);
    // The fill between the length and the word boundary must be zero, as Encrypt left it.
    for (qsizetype i = qsizetype(length); i < out.size(); ++i) {
        if (out[i] != '\0') {
            SetError(error,
                     QStringLiteral("the fill after byte %1 is not zero (wrong key or damaged data)").arg(length));
            return std::nullopt;
        }
    }
    out.truncate(qsizetype(length));
    return out;
}

} // namespace vantor
