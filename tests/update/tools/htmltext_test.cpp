// The searches of the scrapers, and what they make of the pages.
#include "update/tools/htmltext.h"
#include "update/tools/updatetool.h"

#include "platform/codepage.h"
#include "update/qtprinters.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// A page is read in the charset it names (its Content-Type first, then its own <meta>); one that
// names none, or one nobody knows, in the ANSI code page.
TEST(DecodeHtml, ByTheCharsetThePageNamesElseTheAnsiCodePage)
{
    // The expected text that every case must decode back to, whichever bytes carry it.
    const QString text = QStringLiteral("新服开启");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray gbk = platform::ToAnsi(text); // the default ANSI code page is GBK
    // Wraps head and body in a minimal page, so a <meta> can be placed in the head while the
    // encoded text sits in the body.
    const auto page = [](const QByteArray &head, const QByteArray &body) {
        return "<html><head>" + head + "</head><body>" + body + "</body></html>";
    };
    const struct {
        const char *name;
        QByteArray body;
        QString contentType;
    } cases[] = {
        {"content type utf-8", page("", utf8), QStringLiteral("text/html; charset=UTF-8")},
        {"content type quoted", page("", utf8), QStringLiteral("text/html; charset=\"utf-8\"")},
        {"meta charset", page("<meta charset=\"utf-8\">", utf8), QStringLiteral("text/html")},
        {"meta http-equiv", page("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">", utf8),
         QString()},
        {"content type wins over meta", page("<meta charset=\"gbk\">", utf8), QStringLiteral("text/html;charset=utf-8")},
        {"meta gbk", page("<meta charset=gbk>", gbk), QStringLiteral("text/html")},
        {"none: ANSI", page("", gbk), QStringLiteral("text/html")},
        {"unknown: ANSI", page("<meta charset=\"x-nonsense\">", gbk), QStringLiteral("text/html; charset=nonsense")},
    };
    // The decoded page only has to contain the text. For "content type wins over meta", the
    // header's utf-8 is used over the meta's gbk, so the UTF-8 body decodes. For "unknown: ANSI",
    // neither name is known, so the ANSI code page decodes the GBK body.
    for (const auto &c : cases)
        EXPECT_TRUE(DecodeHtml(c.body, c.contentType).contains(text)) << c.name;
}

// Each case searches for the first start mark, then for the first end mark after it, and returns
// what lies between them.
TEST(GetBetween, FirstStartMarkThenTheFirstEndMarkAfterIt)
{
    struct Case {
        const char *text, *start, *end, *value;
    };
    // For "a[1]b[2]", the first "[" is at index 1 and the first "]" after it is at index 3, giving
    // "1". For "[]", both marks are found and the value is empty. For "xx[ab", there is no end
    // mark, so the result is also empty.
    const Case cases[] = {
        {"surl : 'abc', nid : '12',", "surl : '", "',", "abc"},
        {"nid : '12', surl : 'x',", "surl : '", "',", "x"},
        {"a[1]b[2]", "[", "]", "1"},
        {"end] before [start", "[", "]", ""}, // no end mark after the start mark
        {"no marks", "[", "]", ""},
        {"[]", "[", "]", ""},
        {"xx[ab", "[", "]", ""},
    };
    // The input text is streamed on failure so the failing case can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(GetBetween(QString::fromUtf8(c.text), QString::fromUtf8(c.start), QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.value))
            << c.text;
}

// The position is advanced past the end mark only when a value is found. On a miss, the position
// and the previous value are left unchanged.
TEST(GetBetween, FromAPositionMovesPastTheEndMarkOnlyOnSuccess)
{
    const QString text = QStringLiteral("<a>1</a><a>22</a><b>");
    qsizetype position = 0;
    QString value;
    ASSERT_TRUE(GetBetweenFrom(text, QStringLiteral("<a>"), QStringLiteral("</a>"), position, value));
    EXPECT_EQ(value, QStringLiteral("1"));
    // "<a>" covers 0 to 2, "1" is at 3 and "</a>" covers 4 to 7, so the next search starts at 8.
    EXPECT_EQ(position, 8);
    ASSERT_TRUE(GetBetweenFrom(text, QStringLiteral("<a>"), QStringLiteral("</a>"), position, value));
    EXPECT_EQ(value, QStringLiteral("22"));
    // The second "<a>" covers 8 to 10, "22" is at 11 and 12, and "</a>" covers 13 to 16, giving
    // 17.
    EXPECT_EQ(position, 17);
    EXPECT_FALSE(GetBetweenFrom(text, QStringLiteral("<a>"), QStringLiteral("</a>"), position, value));
    // "<b>" is present at 17, but with no "</b>" after it the call fails, so the position stays 17
    // and the value stays "22".
    EXPECT_FALSE(GetBetweenFrom(text, QStringLiteral("<b>"), QStringLiteral("</b>"), position, value));
    EXPECT_EQ(position, 17);
    EXPECT_EQ(value, QStringLiteral("22"));
    // A start position past the end of the text must fail as well.
    qsizetype outside = text.size() + 1;
    EXPECT_FALSE(GetBetweenFrom(text, QStringLiteral("<a>"), QStringLiteral("</a>"), outside, value));
}

// Only the backslash-escaped key form is recognised, and each escaped slash in the value becomes
// "/".
TEST(NetDiskPage, DlinkIsUnescaped)
{
    struct Case {
        const char *page;
        bool found;
        const char *link;
    };
    const Case cases[] = {
        // JSON inside a script string: the closing quote is escaped like the opening one.
        {R"(setData("{\"size\":1,\"dlink\":\"http:\\/\\/d.example\\/f\\/a.dat?x=1\"}");)", true,
         "http://d.example/f/a.dat?x=1"},
        {R"(\"dlink\":\"http:\\/\\/h\\/a.dat)", true, "http://h/a.dat"}, // to the end of the page
        {R"(\"dlink\":\"\")", true, ""},
        {R"("dlink":"http://h/a.dat")", false, ""}, // not the escaped form
        {"no link", false, ""},
    };
    // The link is declared fresh for each case, so an expected empty link on a miss shows that
    // nothing was written into it.
    for (const Case &c : cases) {
        QString link;
        EXPECT_EQ(TBAIDUStoreUpdateTool::ScrapeDlink(QString::fromUtf8(c.page), link), c.found) << c.page;
        EXPECT_EQ(link, QString::fromUtf8(c.link)) << c.page;
    }
}

// The pictures are sorted by picture_name without regard to case, so "A", "b", "c" put 1.bmp,
// 2.bmp, 3.bmp in that order. The escaped slashes are unescaped.
TEST(AlbumDetail, PicturesComeInTheOrderOfTheirNamesLetterCaseAside)
{
    const QString detail = QStringLiteral(R"({"list":[{"picture_name":"b","img_src_ac":"http:\/\/h\/2.bmp"},)"
                                          R"({"picture_name":"A","img_src_ac":"http:\/\/h\/1.bmp"},)"
                                          R"({"picture_name":"c","img_src_ac":"http:\/\/h\/3.bmp"}]})");
    QStringList urls;
    ASSERT_TRUE(TAlbumUpdateTool::PictureUrlsFromDetail(detail, urls));
    EXPECT_EQ(urls, (QStringList{"http://h/1.bmp", "http://h/2.bmp", "http://h/3.bmp"}));

    QStringList none;
    // A detail with no list is a success with no pictures, not a failure.
    EXPECT_TRUE(TAlbumUpdateTool::PictureUrlsFromDetail(QStringLiteral("{}"), none));
    EXPECT_TRUE(none.isEmpty());

    // A name without its address: the counts differ and nothing is listed.
    QStringList short_;
    EXPECT_FALSE(TAlbumUpdateTool::PictureUrlsFromDetail(
        QStringLiteral(R"({"picture_name":"a","img_src_ac":"u1"},{"picture_name":"b"})"), short_));
    // On a mismatch the output list is left empty rather than holding the names that did have
    // addresses.
    EXPECT_TRUE(short_.isEmpty());
}

} // namespace
