/*
 * Checks that a password-recovery request survives encoding and decoding with the same message
 * coder. It also checks that the decoder refuses four other inputs: a body under another coder
 * password, an ordinary message frame with trailing text, a truncated body, and a valid header
 * followed by a malformed tail.
 */
#include "account/recovery.h"

#include <gtest/gtest.h>

using namespace vantor;

TEST(RecoveryRequest, RoundTripUnderTheServersPasswordOnly)
{
    net::TMessageCoder coder;
    coder.SetPassWord(QByteArrayLiteral("server-key-1"));
    const TRecoveryRequest r{QStringLiteral("hero"),      QStringLiteral("新密码 1"), QStringLiteral("q1?"),
                             QStringLiteral("a1"),        QStringLiteral("q2"),       QStringLiteral("答案"),
                             QStringLiteral("2000-01-01")};
    const QByteArray body = EncodeRecoveryRequest(r, coder);
    EXPECT_FALSE(body.contains('#') || body.contains('!')) << "the body must not end a frame";
    EXPECT_FALSE(body.contains("hero")) << "values are enciphered";
    const auto back = DecodeRecoveryRequest(body, coder);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, r);

    net::TMessageCoder other;
    other.SetPassWord(QByteArrayLiteral("another-key"));
    // Only a coder set to the same password reads the body back.
    EXPECT_FALSE(DecodeRecoveryRequest(body, other).has_value());
    // Other frames are no recovery request.
    net::TDefaultMessage m;
    m.Ident = 508;
    // Ident 508 serves only as a message that is not a recovery request.
    EXPECT_FALSE(DecodeRecoveryRequest(coder.EncodeMessage(m) + "xyz", coder).has_value());
    EXPECT_FALSE(DecodeRecoveryRequest(body.left(30), coder).has_value());
    // The first kHeaderTextSize characters form a valid header, so this refusal rests on the
    // malformed tail alone.
    EXPECT_FALSE(DecodeRecoveryRequest(body.left(net::kHeaderTextSize) + "<>AB", coder).has_value());
}
