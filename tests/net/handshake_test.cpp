/*
 * Tests ReplyToken against a local model of the gate: GateToken builds a token the way the gate
 * does, and GateAccepts checks a reply against the digest the gate expects. The cases check the
 * two handshake keys' sizes, accept replies for short, one-character and long secrets, and refuse
 * replies for a token under another key. Tokens that do not decode give no reply and an empty
 * body.
 */
#include "base/cipher.h"
#include "net/gate/handshake.h"
#include "net/gate/messagecoder.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace vantor::net;

namespace {
// What the gate does: token = coded text of the secret enciphered under key 1; the right answer is
// MD5(MD5(secret)) in upper-case hex, enciphered under key 2.
QByteArray GateToken(const QString &secret)
{
    return EncodeText(vantor::EncipherString(secret, HandshakeKey1()));
}

bool GateAccepts(const QString &secret, const QByteArray &reply)
{
    // Applied twice, this hashes the 32 upper-case hex characters of the first digest, not its raw
    // 16 bytes.
    auto hex = [](const QByteArray &b) {
        return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex().toUpper();
    };
    const QString digest = vantor::DecipherString(DecodeText(reply), HandshakeKey2());
    return digest.toLatin1() == hex(hex(secret.toLatin1()));
}
} // namespace

TEST(Handshake, KeysDecipherAtRunTime)
{
    EXPECT_EQ(HandshakeKey1().size(), 76);
    EXPECT_EQ(HandshakeKey2().size(), 37);
    EXPECT_NE(HandshakeKey1(), HandshakeKey2());
}

TEST(Handshake, ReplyIsAcceptedByTheGate)
{
    // The secrets range from one character to 300, so the reply is checked for short and long
    // inputs.
    for (const QString &secret : {QStringLiteral("8c1f0e5a"), QStringLiteral("x"), QString(300, QLatin1Char('s'))}) {
        // Only the first 20 characters go into the trace, so the 300-character secret does not
        // flood the output.
        SCOPED_TRACE(secret.left(20).toStdString());
        const TTokenReply answer = ReplyToken(GateToken(secret));
        ASSERT_TRUE(answer.Ok()) << answer.Reason.toStdString();
        const QByteArray &reply = answer.Body;
        EXPECT_FALSE(reply.contains('#') || reply.contains('!'));
        EXPECT_TRUE(GateAccepts(secret, reply));
        // One extra character must change the digest, so acceptance depends on the exact secret.
        EXPECT_FALSE(GateAccepts(secret + QLatin1Char('.'), reply));
    }
}

TEST(Handshake, TokenUnderAnotherKeyGivesAWrongAnswer)
{
    const QByteArray token = EncodeText(vantor::EncipherString(QStringLiteral("secret"), QStringLiteral("other key")));
    const TTokenReply reply = ReplyToken(token);
    if (!reply.Ok())
        return; // equally fine: no reply at all
    EXPECT_FALSE(GateAccepts(QStringLiteral("secret"), reply.Body));
}

TEST(Handshake, GarbageTokenHasNoReply)
{
    // An empty token, text with characters outside the coded alphabet, and 5000 bytes of 0xff.
    for (const QByteArray &token : {QByteArray(), QByteArray("garbage?!"), QByteArray(5000, '\xff')}) {
        const TTokenReply reply = ReplyToken(token);
        EXPECT_FALSE(reply.Ok()) << token.left(10).toHex().constData();
        EXPECT_TRUE(reply.Body.isEmpty());
    }
}
