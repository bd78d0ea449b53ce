#include "base/cipher.h"
#include "base/constants.h"

#include <gtest/gtest.h>

using namespace vantor;

TEST(Cipher, EachPassAddsEightBytesAndTwoPassesRoundTrip)
{
    QByteArray plain(1564, '\0');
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
    const QString pass = QStringLiteral("口令 passphrase");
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
    EXPECT_NE(DecipherBytes(a, QStringLiteral("K")), plain);
    EXPECT_THROW(DecipherBytes(QByteArray(7, 'x'), QStringLiteral("k")), CipherError);
}

TEST(Cipher, StringAndMemoryRoutines)
{
    const QString text = QStringLiteral("服务器密钥 key-1");
    EXPECT_EQ(DecipherString(EncipherString(text, QStringLiteral("p")), QStringLiteral("p")), text);
    EXPECT_EQ(DecipherStringFixed(EncipherStringFixed(text)), text);
    const QByteArray record(764, '\x42');
    const QString b64 = EncipherMemoryFixed(record);
    EXPECT_TRUE(b64.endsWith(QLatin1Char('=')) || b64.size() % 4 == 0);
    EXPECT_EQ(DecipherMemoryFixed(b64), record);
    EXPECT_THROW(DecipherString(QStringLiteral("not base64 !!"), QStringLiteral("p")), CipherError);
}
