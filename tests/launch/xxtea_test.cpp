// XXTEA: the block cipher against known answers, and the payload with its length word.
#include "launch/xxtea.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace vantor;

namespace {
// Tests the XXTEA word cipher and the byte payload built on it. WordsFromHex turns hex text into
// little-endian 32-bit words so that vectors written as bytes can be compared with the word API;
// any bytes past the last whole word are dropped. The vector tests encipher with
// XxteaEncipherWords and check that XxteaDecipherWords restores the input. The payload tests check
// that XxteaEncrypt zero-fills the data to whole words and appends the byte length as a last word,
// and that XxteaDecrypt reverses this and refuses a wrong key, cut input or damaged input.
std::vector<std::uint32_t> WordsFromHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    std::vector<std::uint32_t> words(std::size_t(bytes.size() / 4));
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = qFromLittleEndian<std::uint32_t>(bytes.constData() + 4 * i);
    return words;
}
} // namespace

// The published two-word vectors (key, plaintext and ciphertext as little-endian bytes).
TEST(Xxtea, PublishedVectors)
{
    const struct {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"00000000000000000000000000000000", "0000000000000000", "ab043705808c5d57"},
        {"0102040810204080fffefcf8f0e0c080", "0000000000000000", "d1e78be2c746728a"},
        {"9e3779b99b9773e9b979379e6b695156", "ffffffffffffffff", "67ed0ea8e8973fc5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Each hex key is 16 bytes, which become the four key words.
        const TXxteaKey key = XxteaKeyFromBytes(QByteArray::fromHex(c.key));
        auto words = WordsFromHex(c.plain);
        XxteaEncipherWords(words, key);
        EXPECT_EQ(words, WordsFromHex(c.cipher));
        // Deciphering the result must give back the plaintext, which shows the two directions are
        // inverses.
        XxteaDecipherWords(words, key);
        EXPECT_EQ(words, WordsFromHex(c.plain));
    }
}

// Longer blocks exercise the inner loop's word indices, which two words cannot; the answers agree
// with Crypto++'s BTEA, an independent implementation.
TEST(Xxtea, LongerBlocksMatchAnIndependentImplementation)
{
    const struct {
        std::size_t n;
        std::vector<std::uint32_t> cipher;
    } cases[] = {
        {2, {0xeef8a7c4, 0xa79f4a79}},
        {3, {0x2686c351, 0x0e020c01, 0x245a2b55}},
        {5, {0xd44b071b, 0xfb080bd1, 0x9b9477cd, 0xe2846a2d, 0x66d7e209}},
        {9,
         {0x95b1f4f2, 0x2fe2ad0c, 0x7bbcbcfd, 0x3fab5653, 0xba1a4b9e, 0x943efde3, 0x3ea18b68, 0x4af46c8d, 0x06f90706}},
    };
    TXxteaKey key;
    // The key is computed so that every run uses the same key; for i = 0 it is 0x0f1e2d3c ^
    // 0xa5a5a5a5 = 0xaabb8899.
    for (std::uint32_t i = 0; i < 4; ++i)
        key[i] = (0x0f1e2d3cu * (i + 1)) ^ 0xa5a5a5a5u;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<std::uint32_t> plain(c.n);
        for (std::uint32_t i = 0; i < c.n; ++i)
            plain[i] = 0x01020304u * (i + 1) + 0x9e3779b9u * i;
        auto words = plain;
        XxteaEncipherWords(words, key);
        EXPECT_EQ(words, c.cipher);
        XxteaDecipherWords(words, key);
        EXPECT_EQ(words, plain);
    }
}

TEST(Xxtea, PayloadIsTheZeroFilledDataAndItsLengthWord)
{
    const QByteArray key("Rq7WbZs2Hn");
    for (const int n : {1, 3, 4, 5, 8, 9, 100}) {
        SCOPED_TRACE(n);
        QByteArray data(n, '\0');
        for (int i = 0; i < n; ++i)
            data[i] = char('a' + i % 26);
        const QByteArray cipher = XxteaEncrypt(data, key);
        // Whole words needed for n bytes, rounded up: n = 5 gives 2 data words, so the cipher is 4
        // * (2 + 1) = 12 bytes.
        const int dataWords = (n + 3) / 4;
        ASSERT_EQ(cipher.size(), 4 * (dataWords + 1));

        // Round trip through hex so that WordsFromHex can read the cipher bytes as little-endian
        // words.
        auto words = WordsFromHex(cipher.toHex().constData());
        XxteaDecipherWords(words, XxteaKeyFromBytes(key));
        // The last deciphered word holds the original byte count, not a rounded one.
        EXPECT_EQ(words.back(), std::uint32_t(n));
        QByteArray filled(4 * dataWords, '\0');
        for (int i = 0; i < dataWords; ++i)
            qToLittleEndian(words[std::size_t(i)], filled.data() + 4 * i);
        // The data words must hold the input followed by zero bytes up to the word boundary.
        EXPECT_EQ(filled, data + QByteArray(4 * dataWords - n, '\0'));

        EXPECT_EQ(XxteaDecrypt(cipher, key), data);
    }
    // Empty input gives empty output, with no length word.
    EXPECT_TRUE(XxteaEncrypt(QByteArray(), key).isEmpty());
}

TEST(Xxtea, DecryptRefusesWhatNoWriterMade)
{
    const QByteArray key("Rq7WbZs2Hn");
    const QByteArray cipher = XxteaEncrypt(QByteArray("{\"gm\":1}"), key);
    QString error;
    // With the wrong key, the error text must say so.
    EXPECT_FALSE(XxteaDecrypt(cipher, QByteArray("another key"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("wrong key"))) << error.toStdString();
    EXPECT_FALSE(XxteaDecrypt(cipher.left(cipher.size() - 1), key, &error)); // not whole words
    EXPECT_FALSE(XxteaDecrypt(cipher.left(4), key, &error));                 // one word only
    QByteArray damaged = cipher;
    // Flipping one bit inside the first word must make the decryption fail.
    damaged[2] = char(damaged[2] ^ 0x40);
    EXPECT_FALSE(XxteaDecrypt(damaged, key, &error));
}
