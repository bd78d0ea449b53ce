/*
 * Checks InterpretReply, which turns a POST's transport error, body and content type into a
 * result. The result says whether the reply succeeded, carries its data, and may hold an error
 * notice captioned 提示. The table covers bodies that are empty, not JSON, not an object or nested
 * too deeply, and each way the msg text and the data member combine. A second test covers the
 * registration wording and a reply read in its declared charset.
 */
#include "account/sendpost.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {
// A reply whose data is depth nested empty arrays, e.g. depth 2 gives {"msg":"成功","data":[[]]}; at
// 5000 levels it must be refused like an unreadable body.
QByteArray Nested(int depth)
{
    return QByteArray("{\"msg\":\"成功\",\"data\":") + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}
} // namespace

TEST(SendPostReply, InterpretationTable)
{
    const QString none = QStringLiteral("<none>");
    // An empty body fails with no notice. A msg containing 存在 always fails with the title, a
    // full-width comma and msg, even if it also says 成功. A msg with 成功 needs object or string
    // data, or the token error is shown; an object comes back compacted. Any other msg becomes the
    // notice text, and a missing or non-string msg gives a notice with empty text. A transport
    // error gives the title, ", 原因:" and the error.
    const struct {
        const char *name;
        QString transportError;
        QByteArray body;
        bool ok;
        QString data;   // when ok
        QString notice; // none: no box
    } cases[] = {
        {"empty body", {}, "", false, {}, none},
        {"not JSON", {}, "<html>", false, {}, QStringLiteral("连接服务器失败.")},
        {"JSON but no object", {}, "[1]", false, {}, QStringLiteral("连接服务器失败.")},
        {"too deeply nested", {}, Nested(5000), false, {}, QStringLiteral("连接服务器失败.")},
        {"exists", {}, "{\"msg\":\"账号已存在\"}", false, {}, QStringLiteral("登录失败，账号已存在")},
        {"exists wins over success",
         {},
         "{\"msg\":\"存在 成功\",\"data\":{}}",
         false,
         {},
         QStringLiteral("登录失败，存在 成功")},
        {"success without data", {}, "{\"msg\":\"登录成功\"}", false, {}, QStringLiteral("获取令牌错误！")},
        {"success with null data",
         {},
         "{\"msg\":\"登录成功\",\"data\":null}",
         false,
         {},
         QStringLiteral("获取令牌错误！")},
        {"success with object",
         {},
         "{\"msg\":\"登录成功\",\"data\":{ \"a\" : [1, \"x\"] }}",
         true,
         QStringLiteral("{\"a\":[1,\"x\"]}"),
         none},
        {"success with string", {}, "{\"msg\":\"成功\",\"data\":\"tok\"}", true, QStringLiteral("tok"), none},
        {"other text", {}, "{\"msg\":\"账号或密码错误\",\"data\":{}}", false, {}, QStringLiteral("账号或密码错误")},
        {"no msg", {}, "{\"code\":1}", false, {}, QString()},
        {"msg of a wrong type", {}, "{\"msg\":{\"x\":\"成功\"},\"data\":{}}", false, {}, QString()},
        {"transport",
         QStringLiteral("HTTP status 500"),
         "",
         false,
         {},
         QStringLiteral("登录失败, 原因:HTTP status 500")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TPostResult r =
            InterpretReply(c.transportError, c.body, QStringLiteral("application/json"), QStringLiteral("登录失败"));
        EXPECT_EQ(r.Ok, c.ok);
        if (c.ok) {
            // Data is only meaningful for a successful result, so it is checked only then.
            EXPECT_EQ(r.Data, c.data);
        }
        if (c.notice == none) {
            EXPECT_FALSE(r.Notice.has_value());
        } else {
            ASSERT_TRUE(r.Notice.has_value());
            EXPECT_EQ(r.Notice->Text, c.notice);
            // Every notice has the same caption and the error icon, whatever caused it.
            EXPECT_EQ(r.Notice->Title, QStringLiteral("提示"));
            EXPECT_EQ(r.Notice->Icon, TNoticeIcon::Error);
        }
    }
}

TEST(SendPostReply, RegistrationTextsAndDeclaredCharset)
{
    // The fifth argument replaces the text put before an "exists" msg; the transport notice below
    // still uses the title, ", 原因:" and the error.
    const TPostResult exists = InterpretReply({}, "{\"msg\":\"该账号已存在\"}", QString(), QStringLiteral("注册失败"),
                                              QStringLiteral("注册失败，"));
    EXPECT_EQ(exists.Notice->Text, QStringLiteral("注册失败，该账号已存在"));
    const TPostResult transport = InterpretReply(QStringLiteral("connection refused"), {}, {},
                                                 QStringLiteral("注册失败"), QStringLiteral("注册失败，"));
    EXPECT_EQ(transport.Notice->Text, QStringLiteral("注册失败, 原因:connection refused"));

    // A reply that names its charset is read in it.
    const QByteArray body = platform::ToAnsi(QStringLiteral("{\"msg\":\"登录成功\",\"data\":{\"n\":\"玩家\"}}"));
    const TPostResult r =
        InterpretReply({}, body, QStringLiteral("application/json; charset=GBK"), QStringLiteral("x"));
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Data, QStringLiteral("{\"n\":\"玩家\"}"));
}
