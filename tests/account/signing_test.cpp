/*
 * Fixes the building blocks of request signing and checks how the account service address is
 * chosen. The pieces are an MD5 that folds every non-ASCII UTF-16 unit to '?', Base64 over UTF-8,
 * the compact JSON made from CRLF-separated name=value lines, and SignParams. SignParams sorts the
 * lines case-insensitively, inserts ext among them and appends sign. The form body built from a
 * signed list is checked as well.
 */
#include "account/signing.h"
#include "base/constants.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vantor;

namespace {
// The real signing key, so the sign in the fixed example matches a value computed outside this
// code.
const QString kKey = QString::fromLatin1(AccountSignKey);
}

TEST(Signing, Md5CountsEveryUnitAbove127AsAQuestionMark)
{
    // The three first texts all hash as "?a". A surrogate pair is two units, so it becomes two
    // question marks. The empty string gives the MD5 of no input.
    const struct {
        QString text;
        const char *digest;
    } cases[] = {
        {QStringLiteral("?a"), "52b270ba4e30738ed9aa4faa8e801972"},
        {QStringLiteral("中a"), "52b270ba4e30738ed9aa4faa8e801972"},
        {QStringLiteral("éa"), "52b270ba4e30738ed9aa4faa8e801972"},
        {QString::fromUtf8("\xF0\x9D\x84\x9E"), "ea03fcb8c47822bce772cf6c07d0ebbb"}, // two units: "??"
        {QString(), "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MD5HexLower(c.text), QLatin1String(c.digest)) << c.text.toStdString();
}

TEST(Signing, Base64OfUtf8)
{
    // "中" is three UTF-8 bytes, so it gives four Base64 characters with no padding; the two bytes
    // of "ab" need one '='.
    EXPECT_EQ(Base64EncodeUtf8(QStringLiteral("中")), QStringLiteral("5Lit"));
    EXPECT_EQ(Base64EncodeUtf8(QStringLiteral("ab")), QStringLiteral("YWI="));
    EXPECT_EQ(Base64EncodeUtf8(QString()), QString());
}

TEST(Signing, ExtIsOneCompactObjectWithValuesAsTheyStand)
{
    // Lines are split at the first '=', so "x=y" stays in the note's value. A later duplicate name
    // replaces an earlier one, a line without '=' gets an empty value, and empty lines are
    // dropped: four members from six lines.
    const QString text = ParamsToJson(QStringLiteral("game_id=7\r\nnote=a, b \"q\" \\ x=y\r\nname=玩家\r\n"
                                                     "game_id=8\r\nbare\r\n\r\n"));
    // Chinese stays as it is; nothing but the strings' own characters between the tokens.
    EXPECT_TRUE(text.contains(QStringLiteral("\"玩家\""))) << text.toStdString();
    // Compact output: no space follows ':' or ','.
    EXPECT_FALSE(text.contains(QStringLiteral("\": ")) || text.contains(QStringLiteral(", \"")));
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(o.size(), 4);
    EXPECT_EQ(o.value(QStringLiteral("game_id")).toString(), QStringLiteral("8")); // one member
    EXPECT_EQ(o.value(QStringLiteral("note")).toString(), QStringLiteral("a, b \"q\" \\ x=y"));
    EXPECT_EQ(o.value(QStringLiteral("bare")).toString(), QString());
    EXPECT_EQ(ParamsToJson(QString()), QStringLiteral("{}"));
}

TEST(Signing, SortedLinesKeyAppendedSignLast)
{
    // Independently computed: the lines sorted by name, joined by "&", the key right after the last
    // value, Chinese as "?", then MD5.
    TParamList P{QStringLiteral("platform=pc"), QStringLiteral("cpgameid=77"), QStringLiteral("subject=Vantor"),
                 QStringLiteral("username=玩家 One"), QStringLiteral("password=p&w=1")};
    // E is carried only inside ext; its lines never appear in P directly.
    SignParams(P, {QStringLiteral("event=password")}, kKey);
    EXPECT_EQ(P, (TParamList{QStringLiteral("cpgameid=77"), QStringLiteral("ext=eyJldmVudCI6InBhc3N3b3JkIn0="),
                             QStringLiteral("password=p&w=1"), QStringLiteral("platform=pc"),
                             QStringLiteral("subject=Vantor"), QStringLiteral("username=玩家 One"),
                             QStringLiteral("sign=78538edaee67e997d0352d48b3f5bbe2")}));
    // FormBody joins the signed lines with '&' and percent-encodes values as UTF-8, escaping '&'
    // and '=' (ext's trailing '=' too) and turning a space into '+'.
    EXPECT_EQ(FormBody(P), QByteArray("cpgameid=77&ext=eyJldmVudCI6InBhc3N3b3JkIn0%3D&password=p%26w%3D1&platform=pc&"
                                      "subject=Vantor&username=%E7%8E%A9%E5%AE%B6+One&"
                                      "sign=78538edaee67e997d0352d48b3f5bbe2"));
}

TEST(Signing, SortIgnoresCase)
{
    TParamList P{QStringLiteral("b=1"), QStringLiteral("A=2"), QStringLiteral("C=3")};
    SignParams(P, {}, kKey);
    // Only the first four lines are compared, which leaves out the sign. "A" sorts before "b" and
    // "b" before "C", though plain code-unit order would put "b" last.
    EXPECT_EQ(P.mid(0, 4), (TParamList{QStringLiteral("A=2"), QStringLiteral("b=1"), QStringLiteral("C=3"),
                                       QStringLiteral("ext=e30=")}));
}

TEST(Signing, ServiceAddressFromTheEnvironment)
{
    // Trailing slashes of the override are removed.
    qputenv("VANTOR_ACCOUNT_SERVICE", "http://127.0.0.1:1234//");
    EXPECT_EQ(AccountServiceAddress(), QStringLiteral("http://127.0.0.1:1234"));
    qunsetenv("VANTOR_ACCOUNT_SERVICE");
    // When the variable is unset, the built-in AccountServiceBase is used, and it must be an https
    // address.
    EXPECT_EQ(AccountServiceAddress(), QString::fromLatin1(AccountServiceBase));
    EXPECT_TRUE(AccountServiceAddress().startsWith(QStringLiteral("https://")));
}
