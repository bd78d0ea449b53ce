#include "catalogue/jsonreader.h"
#include "catalogue/modinfo.h"
#include "catalogue/srvlist.h"
#include "jsoncompare.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Texts at the edges of what QJsonDocument takes: the reader must agree on each, and give the
// same values.
TEST(JsonReader, AgreesWithQJsonDocumentOnItsLeniencies)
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
    for (const char *t : texts) {
        const QByteArray text(t);
        EXPECT_EQ(jsoncompare::Difference(text), QString()) << t;
    }
}

TEST(JsonReader, NestingLimitAsQJsonDocument)
{
    for (int depth : {1023, 1024, 1025, 5000}) {
        const QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
        EXPECT_EQ(json::TReader(text).Root().Valid(), depth <= 1024) << depth;
        EXPECT_EQ(jsoncompare::Difference(text), QString()) << depth;
    }
}

TEST(JsonReader, MembersElementsAndValues)
{
    const QByteArray text = R"({"n":7,"s":"x\ty","o":{"k":[1,"2",null]},"n":8,"a":[true,{},[]]})";
    const json::TReader r(text);
    ASSERT_TRUE(r.Root().IsObject());
    EXPECT_EQ(r.ValueOf(r.Root(), QLatin1StringView("n")).toInteger(), 8) << "the last of a repeated key";
    EXPECT_EQ(r.ValueOf(r.Root(), QLatin1StringView("s")).toString(), QStringLiteral("x\ty"));
    EXPECT_TRUE(r.ValueOf(r.Root(), QLatin1StringView("o")).isObject());
    EXPECT_TRUE(r.ValueOf(r.Root(), QLatin1StringView("missing")).isUndefined());
    QStringList keys;
    r.Members(r.Root(), [&](const QString &key, json::TSpan) {
        keys << key;
        return true;
    });
    EXPECT_EQ(keys, (QStringList{"n", "s", "o", "n", "a"}));
    int elements = 0;
    r.Elements(r.Member(r.Member(r.Root(), QLatin1StringView("o")), QLatin1StringView("k")), [&](json::TSpan) {
        ++elements;
        return true;
    });
    EXPECT_EQ(elements, 3);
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
    EXPECT_EQ(jsoncompare::Difference(doc), QString());
    for (int cut : {1, 2, 10, 1000})
        EXPECT_EQ(jsoncompare::Difference(doc.first(doc.size() - cut)), QString()) << cut;
}

} // namespace
