#include "base/cipher.h"
#include "net/gate/messagecoder.h"
#include "net/gate/netconstants.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantor::net;

namespace {

QByteArray FromHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// FIPS-197 appendix C.1: key 00..0f, plain 00112233..ff -> 69c4e0d8...
const char kFipsKey[] = "000102030405060708090a0b0c0d0e0f";
const char kFipsCipher[] = "69c4e0d86a7b0430d8cdb78070b4c55a";

// Both blocks hold the FIPS cipher text, so the plain header is 00 11 22 ... bb.
QByteArray FipsHeaderText()
{
    const QByteArray block = FromHex(kFipsCipher) + FromHex(kFipsCipher);
    return EncodeBase64Variant(block);
}

} // namespace

TEST(Base64Variant, KnownTexts)
{
    struct Case {
        const char *text;
        const char *encoded;
    } cases[] = {{"abc", "WUHh"}, {"a", "WO=="}, {"ab", "WUG="}, {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeText(QString::fromUtf8(c.text)), QByteArray(c.encoded));
        EXPECT_EQ(DecodeText(QByteArray(c.encoded)), QString::fromUtf8(c.text));
    }
}

TEST(Base64Variant, AlphabetOrderAndRoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QByteArray enc = EncodeBase64Variant(all);
    EXPECT_EQ(enc.size(), (all.size() + 2) / 3 * 4);
    EXPECT_TRUE(enc.startsWith("<<CA")); // 0x00 0x01 0x02: values 0, 0, 4, 2
    EXPECT_EQ(EncodeBase64Variant("\x04\x10\x41"), QByteArray(">>>>"));
    EXPECT_EQ(EncodeBase64Variant("\xdb\x6d\xb6\xff\xff\xff\xeb\xae\xba"), QByteArray("~~~~}}}}^^^^"));
    EXPECT_EQ(DecodeBase64Variant(enc), all);
    EXPECT_FALSE(enc.contains('+') || enc.contains('/'));

    const QString chinese = QStringLiteral("服务器状态良好 ok");
    EXPECT_EQ(DecodeText(EncodeText(chinese)), chinese);
}

TEST(Base64Variant, DecoderStaysInsideItsBuffers)
{
    // No "=" at the end: 44 characters would give 33 bytes; a 32-byte block must take only 32.
    const QByteArray text(44, 'W');
    char out[40];
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(DecodeBase64Variant(text, out, 32), 32);
    for (int i = 32; i < 40; ++i)
        EXPECT_EQ(out[i], 0x5A) << i;

    // Short last groups and characters outside the alphabet are decoded without reading past the end.
    struct Case {
        QByteArray text;
        qsizetype bytes;
    } cases[] = {{"W", 1}, {"WU", 1}, {"WUH", 2}, {"\r", 0}, {"\n\n", 1}, {"\x01\x80!#", 3}, {"WUHh\rWO==", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toHex().constData());
        // Exactly sized heap copy, so a read past the end is caught by sanitizers.
        std::unique_ptr<char[]> in(new char[size_t(c.text.size())]);
        std::memcpy(in.get(), c.text.constData(), size_t(c.text.size()));
        EXPECT_EQ(DecodeBase64Variant(QByteArrayView(in.get(), c.text.size())).size(), c.bytes);
    }
}

TEST(MessageCoder, DecodesFipsVector)
{
    TMessageCoder coder;
    coder.SetPassWord(FromHex(kFipsKey));
    const QByteArray text = FipsHeaderText();
    ASSERT_EQ(text.size(), kHeaderTextSize);
    EXPECT_TRUE(text.endsWith('=') && !text.endsWith("=="));
    const TDefaultMessage m = coder.DecodeMessage(text);
    EXPECT_EQ(m.Recog, 0x33221100);
    EXPECT_EQ(m.Ident, 0x5544);
    EXPECT_EQ(m.Param, 0x7766);
    EXPECT_EQ(m.Tag, 0x9988);
    EXPECT_EQ(m.Series, 0xbbaa);
}

TEST(MessageCoder, HeaderAfterCarriageReturn)
{
    TMessageCoder coder;
    coder.SetPassWord(FromHex(kFipsKey));
    const TDefaultMessage m = coder.DecodeMessage("\r" + FipsHeaderText());
    EXPECT_EQ(m.Recog, 0x33221100);
    EXPECT_EQ(m.Ident, 0x5544);
    // A break inside the text is not skipped: the groups after it shift and the header is garbage.
    QByteArray broken = FipsHeaderText();
    broken.insert(2, '\r');
    EXPECT_NE(coder.DecodeMessage(broken).Ident, 0x5544);
}

TEST(MessageCoder, KeyIsFirstSixteenBytes)
{
    TMessageCoder longer, cut, shorter, padded;
    longer.SetPassWord("ABCDEFGHIJKLMNOPQRST");
    cut.SetPassWord("ABCDEFGHIJKLMNOP");
    shorter.SetPassWord("abc");
    padded.SetPassWord(QByteArray("abc") + QByteArray(13, '\0'));

    TDefaultMessage m;
    m.Recog = -2;
    m.Ident = 505;
    m.Series = 7;
    const QByteArray text = longer.EncodeMessage(m);
    EXPECT_EQ(cut.EncodeMessage(m), text);
    const TDefaultMessage back = cut.DecodeMessage(text);
    EXPECT_EQ(back.Recog, -2);
    EXPECT_EQ(back.Ident, 505);
    EXPECT_EQ(back.Series, 7);
    EXPECT_EQ(shorter.EncodeMessage(m), padded.EncodeMessage(m));
    EXPECT_NE(shorter.EncodeMessage(m), text);
}

TEST(MessageCoder, SamePasswordIsNotRecomputed)
{
    TMessageCoder coder;
    coder.SetPassWord("first");
    const int setups = coder.KeySetups();
    coder.SetPassWord("first");
    EXPECT_EQ(coder.KeySetups(), setups);
    coder.SetPassWord("second");
    EXPECT_EQ(coder.KeySetups(), setups + 1);
}

TEST(MessageCoder, ServerKeys)
{
    TMessageCoder coder;
    coder.SetPassWord(kCoderDefaultPassword);
    EXPECT_EQ(coder.PassWord(), QByteArray("FrostLeafCoderDefault23"));

    EXPECT_TRUE(SetServerKey(coder, vantor::EncipherStringFixed(QStringLiteral("server-one-key"))).Set);
    EXPECT_EQ(coder.PassWord(), QByteArray("server-one-key"));

    // A key that deciphers to nothing, or not at all, leaves the previous server's password, and
    // says why.
    for (const QString &key : {vantor::EncipherStringFixed(QString()), QStringLiteral("not base64 at all!"), QString()}) {
        const TServerKeyResult r = SetServerKey(coder, key);
        EXPECT_FALSE(r.Set) << key.toStdString();
        EXPECT_FALSE(r.Reason.isEmpty()) << key.toStdString();
    }
    EXPECT_EQ(coder.PassWord(), QByteArray("server-one-key"));

    // The password is the key in the ANSI code page (GBK by default).
    EXPECT_TRUE(SetServerKey(coder, vantor::EncipherStringFixed(QStringLiteral("密钥"))).Set);
    EXPECT_EQ(coder.PassWord(), QByteArray("\xC3\xDC\xD4\xBF"));

    // Each coder holds its own key: one set for a server leaves another coder as it was.
    TMessageCoder other;
    other.SetPassWord(kCoderDefaultPassword);
    TDefaultMessage m;
    m.Ident = 506;
    EXPECT_EQ(coder.DecodeMessage(coder.EncodeMessage(m)).Ident, 506);
    EXPECT_NE(other.DecodeMessage(coder.EncodeMessage(m)).Ident, 506);
    EXPECT_EQ(other.PassWord(), QByteArray(kCoderDefaultPassword));
}
