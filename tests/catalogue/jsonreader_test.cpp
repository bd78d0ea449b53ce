#include "catalogue/jsonreader.h"
#include "jsoncompare.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <algorithm>
#include <iterator>

using namespace vantor;

namespace {

// Texts at the edges of what QJsonDocument takes: the reader takes the same texts and gives the
// same values, except for a few no JSON writer makes, which it refuses where QJsonDocument is
// lenient (listed apart, so each such difference is one chosen here).
TEST(JsonReader, AgreesWithQJsonDocumentExceptWhereStricter)
{
    const char *const texts[] = {
        "{}",
        "[]",
        " \t\r\n{ } \n",
        "\xEF\xBB\xBF{}",
        "\xEF\xBB\xBF",
        "{\"a\":1}",
        "[1,2,3]",
        "{\"a\":.5}",
        "{\"a\":1.}",
        "{\"a\":-}",
        "{\"a\":01}",
        "{\"a\":\"\\x\"}",
        "{\"a\":\"\x01\"}",
        "{\"a\":1,\"a\":2}",
        "{\"a\":1.000}",
        "{\"a\":1e400}",
        "{\"a\":\"\\ud800\"}",
        "{\"a\":\"\\\xC3\xA9\"}",
        "{\"a\":1}x",
        "{\"a\":nul}",
        "{\"a\":[1,]}",
        "{,}",
        "{\"a\":1,}",
        "[1 2]",
        "{\"a\":1e}",
        "{\"a\":-0}",
        "{\"a\":1E+2}",
        "{\"a\":+1}",
        "{\"a\":null}",
        "{\"a\":true,\"b\":false}",
        "[true]",
        "[nul]",
        "[null]",
        "[false]",
        "{\"a\":\"\\u00e9\\u4e2d\\uD83D\\uDE00\"}",
        "{\"a\":\"\\u12G4\"}",
        "{\"a\":\"\\u12\"}",
        "\"a\"",
        "1",
        "{\"a\":9223372036854775807}",
        "{\"a\":9223372036854775808}",
        "{\"a\":-9223372036854775809}",
        "{\"a\":[{\"b\":[[],{}]}],\"c\":{\"d\":\"\\\"}\\\\\"}}",
        "{\"k\\u0065y\":1,\"key\":2}",
        "{\"a\":\"\xC0\xAF\"}",
        "{\"a\":\"\xED\xA0\x80\"}",
        "{\"a\":\"\xF4\x90\x80\x80\"}",
        "{\"a\":\"\xE4\xB8\"}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{\"a\"",
        "[",
        "{",
        "",
        "   ",
        "{\"a\":\"b",
        "{\"a\":1 \"b\":2}",
        "[1,,2]",
        "{\"a\":[1],}",
        "{\"\":\"\"}",
        "{\"a\":\"\\/\\b\\f\\n\\r\\t\"}",
        "{\"a\":1e+}",
        "{\"a\":0.0e0}",
        "{\"a\":123456789012345678901234567890}",
        "{\"a\":-0.0}",
        "{\"a\":1E5}",
        // A byte order mark opening a string without escapes is dropped, elsewhere it is a
        // character (found by fuzzing: a key opened by one was not found, one next to an escape
        // was dropped).
        "{\"\xEF\xBB\xBF\":2}",
        "{\"\xEF\xBB\xBF"
        "a\":2}",
        "{\"a\":\"\xEF\xBB\xBF"
        "b\xEF\xBB\xBF\"}",
        "{\"a\":\"\\n\xEF\xBB\xBF"
        "b\"}",
    };
    const char *const stricter[] = {
        "{\"a\":.5}",          // a number without its integer part
        "{\"a\":1.}",          // or without digits after the point
        "{\"a\":\"\\x\"}",     // an escape JSON does not have
        "{\"a\":\"\x01\"}",    // a control character left unescaped
        "{\"a\":\"\\ud800\"}", // half a surrogate pair
    };
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        const bool strict = std::find_if(std::begin(stricter), std::end(stricter),
                                         [t](const char *s) { return qstrcmp(s, t) == 0; }) != std::end(stricter);
        const bool qtTakes = !QJsonDocument::fromJson(text.toUtf8()).isNull();
        EXPECT_EQ(json::TReader(text).Valid(), qtTakes && !strict) << t;
        EXPECT_EQ(jsoncompare::Difference(text), QString()) << t;
    }
    for (const char *t : stricter)
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray(t)).isNull()) << t << ": QJsonDocument takes it";
}

TEST(JsonReader, NestingLimitAsQJsonDocument)
{
    for (int depth : {1023, 1024, 1025, 5000}) {
        const QString text = QString(depth, u'[') + QString(depth, u']');
        EXPECT_EQ(json::TReader(text).Valid(), depth <= 1024) << depth;
        EXPECT_EQ(jsoncompare::Difference(text), QString()) << depth;
    }
}

TEST(JsonReader, RootMembersElementsAndValues)
{
    const QString text = QStringLiteral(R"({"n":7,"s":"x\ty","o":{"k":[1,"2",null]},"n":8,"a":[true,{},[]],"o":5})");
    json::TReader r(text);
    ASSERT_TRUE(r.IsObject());
    QJsonValue n, s, o, missing;
    const json::TWanted wanted[] = {{QLatin1StringView("n"), &n},
                                    {QLatin1StringView("s"), &s},
                                    {QLatin1StringView("o"), &o},
                                    {QLatin1StringView("missing"), &missing}};
    r.ReadRoot(wanted);
    EXPECT_EQ(n.toInteger(), 8) << "the last of a repeated key";
    EXPECT_EQ(s.toString(), QStringLiteral("x\ty"));
    EXPECT_EQ(o.toInteger(), 5);
    EXPECT_TRUE(missing.isUndefined());
    EXPECT_FALSE(r.VisitRoot(QLatin1StringView("missing"), [](json::TValue &) {}));
    // A visit goes to the member that counts: the last "o" here.
    int elements = 0;
    EXPECT_TRUE(r.VisitRoot(QLatin1StringView("o"), [&](json::TValue &v) { elements = v.IsObject() ? -1 : 1; }));
    EXPECT_EQ(elements, 1);

    QStringList keys;
    r.VisitRoot([&](json::TValue &root) {
        root.Members([&](const QString &key, json::TValue &value) {
            keys << key;
            if (key == u"o" && value.IsObject()) {
                QJsonValue k;
                const json::TWanted inner[] = {{QLatin1StringView("k"), &k}};
                value.Read(inner);
                EXPECT_TRUE(k.isArray()) << "containers come as empty ones";
            }
            return true;
        });
    });
    EXPECT_EQ(keys, (QStringList{"n", "s", "o", "n", "a", "o"}));
}

// Whole documents built the way operators write them, and a few that are damaged at the end:
// agreement on every value, and the catalogue readers that use it keep their behaviour.
TEST(JsonReader, AgreesOnGeneratedDocuments)
{
    QByteArray doc = R"({"srvRoot":"game.example","serverGroup":[)";
    for (int g = 0; g < 50; ++g)
        doc += QStringLiteral(R"(%1{"name":"第%2区","tag":%3,"hide":0})").arg(g ? "," : "").arg(g).arg(g % 7).toUtf8();
    doc += R"(],"custom":{"hideCopyright":1},"serverData":[)";
    for (int i = 0; i < 500; ++i)
        doc += QStringLiteral(R"(%1{"tag":%2,"mainsrvid":%3,"state":"%4","srvname":"服务器\u%5","port":%6,"x":[[{}]]})")
                   .arg(i ? "," : "")
                   .arg(i % 9)
                   .arg(i * 3)
                   .arg(i % 6)
                   .arg(0x4e00 + i, 4, 16, QLatin1Char('0'))
                   .arg(7000 + i)
                   .toUtf8();
    doc += "]}";
    const QString text = QString::fromUtf8(doc);
    ASSERT_TRUE(json::TReader(text).IsObject());
    EXPECT_EQ(jsoncompare::Difference(text), QString());
    for (int cut : {1, 2, 10, 1000}) {
        EXPECT_FALSE(json::TReader(text.first(text.size() - cut)).Valid()) << cut;
        EXPECT_EQ(jsoncompare::Difference(text.first(text.size() - cut)), QString()) << cut;
    }
}

} // namespace
