// A catalogue server as the selection value, and the one reading of its id.
#include "catalogue/selectedserver.h"
#include "catalogue/serverlist.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vantor;

namespace {

// ParseServerId gives std::optional<int>: only spaces may lead, nothing may trail, one sign is
// allowed, leading zeros are ignored, and the value must fit in int. Hex, exponents, suffixes and
// non-ASCII digits are refused.
TEST(SelectedServer, ServerIdIsADecimalWholeNumber)
{
    struct Case {
        const char16_t *text;
        // std::nullopt means the text is refused.
        std::optional<int> id;
    } cases[] = {
        {u"101", 101},
        {u"  101", 101},             // leading blanks are skipped
        {u"101 ", std::nullopt},     // a trailing blank is not
        {u" 101 ", std::nullopt},
        {u"\t101", std::nullopt},    // only blanks
        {u"+7", 7},
        {u"-3", -3},
        {u"0", 0},
        {u"007", 7},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483648", std::nullopt},
        {u"99999999999", std::nullopt},
        {u"0x10", std::nullopt},
        {u"$10", std::nullopt},
        {u"1e3", std::nullopt},
        {u"7x", std::nullopt},
        {u"\uFF11\uFF12", std::nullopt}, // full-width digits
        {u"", std::nullopt},
        {u" ", std::nullopt},
        {u"-", std::nullopt},
        {u"+", std::nullopt},
    };
    // The table uses char16_t literals, so full-width digits reach the parser unchanged.
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(ParseServerId(text), c.id) << text.toStdString();
    }
}

// SelectedServerOf copies name, host, port and key from the item and parses its srvid. The item's
// IP is not copied, so the address stays empty.
TEST(SelectedServer, MadeFromACatalogueServer)
{
    TServerList list;
    TServerItem *item = list.Add();
    item->SetDisplayName(QStringLiteral("龙城"));
    item->SetHost(QStringLiteral("s1.game.test"));
    item->SetPort(7100);
    item->SetKey(QStringLiteral("k3y"));
    // A leading blank is accepted, giving id 12.
    item->SetSrvid(QStringLiteral(" 12"));
    item->SetIP(QStringLiteral("10.1.1.1")); // the document's address is not the connection's

    TSelectedServer s = SelectedServerOf(*item);
    EXPECT_EQ(s.SelectedServerId, 12);
    EXPECT_TRUE(s.HasServerId);
    EXPECT_EQ(s.SelectedServerName, QStringLiteral("龙城"));
    EXPECT_EQ(s.SelectedServerHost, QStringLiteral("s1.game.test"));
    EXPECT_EQ(s.SelectedServerPort, 7100);
    EXPECT_EQ(s.SelectedServerKey, QStringLiteral("k3y"));
    EXPECT_TRUE(s.SelectedServerAddress.isEmpty());

    // A trailing blank is refused: HasServerId turns false and the id falls back to 0.
    item->SetSrvid(QStringLiteral("12 "));
    s = SelectedServerOf(*item);
    EXPECT_FALSE(s.HasServerId);
    EXPECT_EQ(s.SelectedServerId, 0);
}

// Take always copies the chosen name and address, clears the key and sets HasServerId. The id
// changes only when the chosen server has one. For example, before 5 with srvid "12 " stays 5,
// while srvid "0" gives 0.
TEST(SelectedServer, TakingAChosenServer)
{
    struct Case {
        const char *name;
        int before;
        const char16_t *srvid;
        int after;
    } cases[] = {
        {"WithAnId", 5, u"12", 12},
        {"WithIdZero", 5, u"0", 0},
        {"WithoutAnId", 5, u"", 5}, // the local test servers
        {"WithTrailingBlank", 5, u"12 ", 5},
        {"FirstChoiceWithoutAnId", 0, u"x", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TServerList list;
        TServerItem *item = list.Add();
        item->SetDisplayName(QStringLiteral("new"));
        item->SetSrvid(QString::fromUtf16(c.srvid));
        TSelectedServer state;
        state.SelectedServerId = c.before;
        state.SelectedServerName = QStringLiteral("old");
        state.SelectedServerKey = QStringLiteral("old key");

        TSelectedServer chosen = SelectedServerOf(*item);
        // Set after SelectedServerOf, which leaves the address empty.
        chosen.SelectedServerAddress = QStringLiteral("127.0.0.1");
        state.Take(chosen);
        EXPECT_EQ(state.SelectedServerId, c.after);
        EXPECT_EQ(state.SelectedServerName, QStringLiteral("new"));
        EXPECT_EQ(state.SelectedServerAddress, QStringLiteral("127.0.0.1"));
        // The old key is dropped even though the chosen server has none.
        EXPECT_TRUE(state.SelectedServerKey.isEmpty());
        EXPECT_TRUE(state.HasServerId);
    }
}

} // namespace
