/*
 * Checks the passphrase cipher. Every EncipherBytes pass adds kCipherOverhead bytes, which
 * DecipherBytes removes again. Output differs between calls, wrong keys and short input behave as
 * the tests require, and the string and fixed-key helpers round trip. Pinned byte vectors must
 * both decipher and be reproduced exactly when their own IV is supplied.
 */
#include "base/cipher.h"
#include "base/constants.h"

#include <gtest/gtest.h>

using namespace vantor;

// 1564 bytes grow to 1572 and then to 1580, which pins the overhead at eight bytes per pass. The
// passes are deciphered in reverse order.
TEST(Cipher, EachPassAddsEightBytesAndTwoPassesRoundTrip)
{
    QByteArray plain(1564, '\0');
    // char(i * 7) wraps mod 256, so the buffer cycles through many byte values instead of one
    // constant.
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7);
    const QByteArray one = EncipherBytes(plain, QString::fromLatin1(kRecordPass2));
    const QByteArray two = EncipherBytes(one, QString::fromLatin1(kRecordPass1));
    EXPECT_EQ(one.size(), 1572);
    EXPECT_EQ(two.size(), 1580);
    const QByteArray back =
        DecipherBytes(DecipherBytes(two, QString::fromLatin1(kRecordPass1)), QString::fromLatin1(kRecordPass2));
    EXPECT_EQ(back, plain);
}

TEST(Cipher, EverySmallSizeRoundTrips)
{
    // CJK plus ASCII characters, so the passphrase is not plain Latin-1 text.
    const QString pass = QStringLiteral("口令 passphrase");
    // Sizes 0 to 40 cover empty input, input shorter than one block and several block edges. Each
    // ciphertext must be exactly n bytes plus the overhead.
    for (int n = 0; n <= 40; ++n) {
        SCOPED_TRACE(n);
        const QByteArray plain(n, char('a' + n % 26));
        const QByteArray c = EncipherBytes(plain, pass);
        ASSERT_EQ(c.size(), n + kCipherOverhead);
        EXPECT_EQ(DecipherBytes(c, pass), plain);
    }
}

TEST(Cipher, RandomIvAndPassphraseMatter)
{
    const QByteArray plain("the same sixteen bytes, twice...");
    const QByteArray a = EncipherBytes(plain, QStringLiteral("k"));
    const QByteArray b = EncipherBytes(plain, QStringLiteral("k"));
    EXPECT_NE(a, b); // fresh IV each pass
    // A passphrase that differs only in case must decipher to different bytes without throwing, so
    // a wrong key is not reported as an error.
    EXPECT_NE(DecipherBytes(a, QStringLiteral("K")), plain);
    // Seven bytes are fewer than the eight-byte overhead, so no IV can be read and CipherError
    // must be thrown.
    EXPECT_THROW(DecipherBytes(QByteArray(7, 'x'), QStringLiteral("k")), CipherError);
}

TEST(Cipher, StringAndMemoryRoutines)
{
    const QString text = QStringLiteral("服务器密钥 key-1");
    EXPECT_EQ(DecipherString(EncipherString(text, QStringLiteral("p")), QStringLiteral("p")), text);
    // The Fixed variants take no passphrase and must round trip on their own.
    EXPECT_EQ(DecipherStringFixed(EncipherStringFixed(text)), text);
    const QByteArray record(764, '\x42');
    const QString b64 = EncipherMemoryFixed(record);
    // The fixed memory form is base64 text: either padded or made of whole four-character groups.
    EXPECT_TRUE(b64.endsWith(QLatin1Char('=')) || b64.size() % 4 == 0);
    EXPECT_EQ(DecipherMemoryFixed(b64), record);
    EXPECT_THROW(DecipherString(QStringLiteral("not base64 !!"), QStringLiteral("p")), CipherError);
}

// Bytes made by the codec's first implementation (another crypto library's CBC with ciphertext
// stealing): copies packed back then must still read, so both directions are pinned, at the block
// edges where stealing changes shape (a partial last block, a whole one, two blocks or fewer).
TEST(Cipher, BytesOfTheFirstCodecReadAndAreWrittenAgain)
{
    struct Case {
        int size;
        const char *hex; // IV followed by the ciphertext
    };
    const Case cases[] = {
        {1, "a1a0a3a2a5a4a7a6dc"},
        {7, "a7a6a5a4a3a2a1a02e76d505a5c627"},
        {8, "a8a9aaabacadaeaf32ce65c66ab129b5"},
        {9, "a9a8abaaadacafae67fc7c96314f77fff8"},
        {10, "aaaba8a9aeafacad0412b0898ceee2b74853"},
        {15, "afaeadacabaaa9a8b2b0d3a44eb2c1856fc5abad19a86f"},
        {16, "b0b1b2b3b4b5b6b7538557ba060db6e0e34368e32f7d34c7"},
        {17, "b1b0b3b2b5b4b7b684bda33093bf386cabd03a6df6f296e573"},
        {23, "b7b6b5b4b3b2b1b05a5f6553aaec2eb5158a5e28475c80ce74eee3dd68eb32"},
        {24, "b8b9babbbcbdbebfecc05d642f97573f26ab8329c141eb570eccc5447ad002f6"},
        {25, "b9b8bbbabdbcbfbe0f2b53783a803e578e28bb8ecaf1a77250e84e4478d4ec57"
             "b0"},
        {31, "bfbebdbcbbbab9b8fb1a906ca31057548b912a81734345e4d72761f63c4e1919"
             "c41a0520376811"},
        {32, "8081828384858687fb0846918e5ea8191d7eb77d64ebd569cae185709921cf45"
             "05a04cf156357410"},
        {33, "818083828584878665636ca3d887f884930f3679b9f003a1b7ce782b37095fe5"
             "84ce685537371822d3"},
        {40, "88898a8b8c8d8e8f8ff60c0f1532d5dbe977380c899347a586433288d44aac89"
             "141eb6c32fb45d44fd1027b54c79e016"},
        {41, "89888b8a8d8c8f8e3addde1a12d23b738c4d5b4acb22929239beecf4cb50df13"
             "d5c40a3bee891192c24029be6d6a5af755"},
        {63, "9f9e9d9c9b9a99986e9ca8d6ae6b5406072129d275c471bcba658e8f3dbca04f"
             "25472c7f7939e9452ac6c011bcbcf6a9a06e4e3bcff1da94f2f3827ab395f7df"
             "a4dd3cfffe9b11"},
        {64, "e0e1e2e3e4e5e6e7f1df45be8a10931518127d015bc16d8a2aecba957dccd5e5"
             "9a9281e767662cc7b8c761438f77da80156cfd439e1e41a65c4c83e2b7ed8a26"
             "f53491558f91d920"},
        {65, "e1e0e3e2e5e4e7e6394a9013c7018ec25cd81f6422cc6650720617b00b12893e"
             "d83e96c87ef06a241c70a243b8a777fe8f39d31be89ac6ec54ca51cf29f8be80"
             "a4b9f06624107957b2"},
        {100, "c4c5c6c7c0c1c2c3063a04b8e65105e3ac83850aee24e2c41833399f151a1df8"
              "04988ae5ccb83381ed73530092108fd8bce77d7b254fcef24cdefdd83dac2a64"
              "1b6f219785b8d944f6889f913fff40c0084c13a42d0b586ba473577a9c8ffff2"
              "e2704cf1e165dca1ed8705a8"},
    };
    const QString pass = QStringLiteral("口令 passphrase");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Each plain byte is i * 29 + size, truncated to char, so every case has its own content,
        // which the pinned vector must decipher to.
        QByteArray plain(c.size, Qt::Uninitialized);
        for (int i = 0; i < c.size; ++i)
            plain[i] = char(i * 29 + c.size);
        const QByteArray cipher = QByteArray::fromHex(c.hex);
        // Guards the table itself: each vector must be an IV followed by a ciphertext exactly as
        // long as the plain text.
        ASSERT_EQ(cipher.size(), c.size + kCipherOverhead);
        EXPECT_EQ(DecipherBytes(cipher, pass), plain);
        // Enciphering again with the vector's own IV must give identical bytes, so the writing
        // side cannot drift from the stored format.
        EXPECT_EQ(detail::EncipherBytesWithIv(plain, pass, cipher.first(kCipherOverhead)).toHex(), cipher.toHex());
    }
}
