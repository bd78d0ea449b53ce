/*
 * Tests how ApplyLoginReply, ApplyPhoneRegReply and ApplyRegistrationReply fold a JSON reply into
 * a TLoginState. Every case starts from the same state, holding a typed user name and an old small
 * id and uid, so each expectation shows which fields a reply overwrites and which it leaves alone.
 * Branches drives one table row per login outcome; Registrations checks both registration replies
 * on failure and on success.
 */
#include "account/login.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {
// The starting state: the name the user typed, plus a stale SmallId and Uid that a reply may or
// may not replace.
TLoginState Typed()
{
    TLoginState s;
    s.UserName = QStringLiteral("typed");
    s.SmallId = QStringLiteral("old");
    s.Uid = QStringLiteral("olduid");
    return s;
}
} // namespace

TEST(LoginReply, Branches)
{
    // Worked row: "unverified with page" lists small ids 42 then 1, and SmallId becomes "42", so
    // the first entry wins. An empty list, or a first entry without small_id, gives "0" instead.
    // Uid stays "olduid" because that ext has no uid.
    const struct {
        const char *name;
        const char *data;
        TLoginOutcome::TStep step;
        const char *userId, *userName, *smallId, *uid, *realUrl;
    } cases[] = {
        {"verified", R"({"is_real":1,"user_id":"10001","token":"t","ext":{"uid":"u1","username":"hero","small_id":7}})",
         TLoginOutcome::Verified, "10001", "hero", "7", "u1", ""},
        {"verified, empty ext name", R"({"is_real":"1","user_id":"9","ext":{"uid":"u","username":"","small_id":"3"}})",
         TLoginOutcome::Verified, "9", "typed", "3", "u", ""},
        {"verified without ext", R"({"is_real":1,"user_id":"9","token":"t"})", TLoginOutcome::VerifiedWithoutExt, "9",
         "typed", "old", "olduid", ""},
        {"verified without user id", R"({"is_real":1,"ext":{"uid":"u"}})", TLoginOutcome::NoUserId, "", "typed", "",
         "u", ""},
        {"unverified with page",
         R"({"is_real":0,"real_url":"https://r.example/x","user_id":"9","ext":{"small_list":[{"small_id":42},{"small_id":1}]}})",
         TLoginOutcome::RealNameWeb, "9", "typed", "42", "olduid", "https://r.example/x"},
        {"unverified, empty list", R"({"user_id":"9","ext":{"small_list":[]}})", TLoginOutcome::RealNameDialog, "9",
         "typed", "0", "olduid", ""},
        {"unverified, first without id", R"({"user_id":"9","ext":{"small_list":[{}]}})", TLoginOutcome::RealNameDialog,
         "9", "typed", "0", "olduid", ""},
        {"unverified without ext", R"({"user_id":"9"})", TLoginOutcome::RealNameDialog, "9", "typed", "old", "olduid",
         ""},
        {"wrong types", R"({"is_real":[1],"user_id":{"a":1},"ext":"x"})", TLoginOutcome::RealNameDialog, "", "typed",
         "old", "olduid", ""},
        {"data not an object", R"("plain text")", TLoginOutcome::Failed, "", "typed", "old", "olduid", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TLoginState s = Typed();
        const TLoginOutcome o = ApplyLoginReply(QString::fromUtf8(c.data), s);
        EXPECT_EQ(o.Step, c.step);
        EXPECT_EQ(s.UserId, QLatin1String(c.userId));
        // On every branch, "Failed" included, LastUserId and LastToken must end equal to UserId
        // and Token.
        EXPECT_EQ(s.LastUserId, s.UserId);
        EXPECT_EQ(s.LastToken, s.Token);
        EXPECT_EQ(s.UserName, QLatin1String(c.userName));
        EXPECT_EQ(s.SmallId, QLatin1String(c.smallId));
        EXPECT_EQ(s.Uid, QLatin1String(c.uid));
        EXPECT_EQ(o.RealUrl, QLatin1String(c.realUrl));
    }
}

TEST(LoginReply, Registrations)
{
    TLoginState s = Typed();
    // A phone registration reply without ext is rejected and leaves Uid untouched.
    EXPECT_FALSE(ApplyPhoneRegReply(QStringLiteral(R"({"user_id":"1"})"), s));
    EXPECT_EQ(s.Uid, QStringLiteral("olduid"));
    ASSERT_TRUE(ApplyPhoneRegReply(QStringLiteral(R"({"ext":{"uid":"u5","username":"138","small_id":"77"}})"), s));
    EXPECT_EQ(s.Uid, QStringLiteral("u5"));
    EXPECT_EQ(s.UserName, QStringLiteral("138"));
    EXPECT_EQ(s.SmallId, QStringLiteral("77"));
    EXPECT_TRUE(s.UserId.isEmpty()); // not logged in

    TLoginState r = Typed();
    r.UserId = QStringLiteral("was");
    // A reply that is a JSON array rather than an object is rejected, and the earlier UserId
    // survives.
    EXPECT_FALSE(ApplyRegistrationReply(QStringLiteral("[]"), QStringLiteral("acc"), r));
    EXPECT_EQ(r.UserId, QStringLiteral("was"));
    ASSERT_TRUE(ApplyRegistrationReply(QStringLiteral(R"({"user_id":"12","token":"tk","ext":{"uid":"u12"}})"),
                                       QStringLiteral("acc"), r));
    // After success, UserId is empty even though the reply carried user_id "12"; the token and uid
    // are taken, and UserName is the account name passed in.
    EXPECT_TRUE(r.UserId.isEmpty()); // registered, logged out
    EXPECT_EQ(r.Token, QStringLiteral("tk"));
    EXPECT_EQ(r.Uid, QStringLiteral("u12"));
    EXPECT_EQ(r.UserName, QStringLiteral("acc"));
    EXPECT_EQ(r.SmallId, QStringLiteral("old")); // untouched
}
