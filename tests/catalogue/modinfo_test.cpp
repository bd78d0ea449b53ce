/*
 * Exercises TModinfo::InitModinfo, which reads a mod-info JSON text into the top-level fields and
 * the addresses of the first "modData" element. Most tests load kFull first and then feed a second
 * text to the same object, so they show what each kind of input keeps or overwrites. A text that
 * does not parse to a JSON object reports Ok and changes nothing. An object without a "modData"
 * array has its top level read and is then rejected with a reason. An empty array keeps the
 * earlier addresses, while an element that is not an object empties them.
 */
#include "catalogue/modinfo.h"

#include <gtest/gtest.h>

using vantor::TModinfo;

namespace {

// Two "modData" elements with different "srvlist" values, so the reader is seen to take the first;
// "currVersion" is a string here to show lenient number reading.
const QString kFull = QStringLiteral(R"({"resURL":"r","resVer":"2.1","refer":"x","urlsuffix":3,"currVersion":"12",
  "reviewVersion":4,"modData":[{"id":"1","name":"测试","srvlist":"http://a/srvlist.json","winURL":"http://a/win/",
  "noticeURL":"http://a/n","homeURL":"http://a/h","helpURL":"http://a/help"},{"srvlist":"http://b/second.json"}]})");

TEST(Modinfo, OnlyTheFirstModDataElementCounts)
{
    TModinfo m;
    m.InitModinfo(kFull);
    EXPECT_EQ(m.ServerLstUrl(), QStringLiteral("http://a/srvlist.json"));
    EXPECT_EQ(m.WinUrl(), QStringLiteral("http://a/win/"));
    EXPECT_EQ(m.NoticeUrl(), QStringLiteral("http://a/n"));
    EXPECT_EQ(m.HomeUrl(), QStringLiteral("http://a/h"));
    EXPECT_EQ(m.HelpUrl(), QStringLiteral("http://a/help"));
    EXPECT_EQ(m.Ver(), QStringLiteral("2.1"));
    EXPECT_EQ(m.ModeItemAray.name, QStringLiteral("测试"));
    EXPECT_EQ(m.currVersion, 12) << "a number given as a string is read leniently";
}

TEST(Modinfo, EmptyModDataKeepsTheAddressButReadsTheTopLevel)
{
    TModinfo m;
    m.InitModinfo(kFull);
    // Same object as before: the empty array leaves the addresses from kFull, but "resVer" is
    // overwritten and the absent "resURL" becomes empty.
    m.InitModinfo(QStringLiteral(R"({"resVer":"3.0","modData":[]})"));
    EXPECT_EQ(m.ServerLstUrl(), QStringLiteral("http://a/srvlist.json"));
    EXPECT_EQ(m.Ver(), QStringLiteral("3.0"));
    EXPECT_EQ(m.resURL, QString()) << "top-level keys are read every time; missing ones become empty";

    // With nothing read before, an empty array leaves the address empty.
    TModinfo fresh;
    fresh.InitModinfo(QStringLiteral(R"({"modData":[]})"));
    EXPECT_TRUE(fresh.ServerLstUrl().isEmpty());
}

TEST(Modinfo, TextsThatAreNotAnObjectChangeNothing)
{
    // Empty text, JSON null, an HTML page, an array, a truncated object and a bare string: none is
    // an object.
    for (const QString &text :
         {QString(), QStringLiteral("null"), QStringLiteral("<html>503</html>"), QStringLiteral("[1,2]"),
          QStringLiteral("{\"modData\":[{\"srvlist\":\"x\"}"), QStringLiteral("\"text\"")}) {
        TModinfo m;
        m.InitModinfo(kFull);
        EXPECT_TRUE(m.InitModinfo(text).Ok()) << text.toStdString();
        EXPECT_EQ(m.ServerLstUrl(), QStringLiteral("http://a/srvlist.json")) << text.toStdString();
        EXPECT_EQ(m.Ver(), QStringLiteral("2.1")) << text.toStdString();
    }
}

TEST(Modinfo, MissingOrWrongModDataIsRejectedAfterTheTopLevelIsRead)
{
    for (const QString &text :
         {QStringLiteral(R"({"resVer":"9"})"), QStringLiteral(R"({"resVer":"9","modData":{}})"),
          QStringLiteral(R"({"resVer":"9","modData":null})"), QStringLiteral(R"({"resVer":"9","modData":"[]"})")}) {
        TModinfo m;
        // The top level is still read first, so Ver() is "9" even though the call fails.
        EXPECT_EQ(m.InitModinfo(text).Reason, QStringLiteral("mod info without a \"modData\" array"))
            << text.toStdString();
        EXPECT_EQ(m.Ver(), QStringLiteral("9"));
        EXPECT_TRUE(m.ServerLstUrl().isEmpty());
    }
}

TEST(Modinfo, ElementThatIsNotAnObjectGivesEmptyTexts)
{
    TModinfo m;
    m.InitModinfo(kFull);
    // Unlike an empty array, a non-object element replaces the kept address with an empty one.
    m.InitModinfo(QStringLiteral(R"({"modData":[42]})"));
    EXPECT_TRUE(m.ServerLstUrl().isEmpty());
}

} // namespace
