// The simulated account service as a guesser meets it: signed requests straight to its port, as
// the launcher sends them. A phone code dies after 5 wrong tries; wrong passwords make an account's
// next try wait longer, until a success.
#include "account/requests.h"
#include "account/signing.h"
#include "base/constants.h"
#include "common/simprocess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

class AccountServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim = StartSuiteSimulator(); }
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override
    {
        ASSERT_GT(sim->Port(), 0);
        bool ok = false;
        sim->Control("POST", QStringLiteral("/_control/account/reset"), "{}", &ok);
        ASSERT_TRUE(ok);
    }

    // Posts the request signed as the launcher signs it; the reply's "msg".
    static QString Post(TAccountRequest request)
    {
        SignParams(request.P, request.E, QString::fromUtf8(AccountSignKey));
        QNetworkAccessManager nam;
        QNetworkRequest post{QUrl(sim->Url(request.Path))};
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Ample: a held try waits a few seconds by design.
        post.setTransferTimeout(60000);
        QNetworkReply *reply = nam.post(post, FormBody(request.P));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return answer.value(QStringLiteral("msg")).toString();
    }
    static QString Login(const QString &account, const QString &password, bool passwordLogin)
    {
        return Post(LoginRequest(record, 0, account, password, passwordLogin));
    }
    static QJsonObject Get(const QString &path) { return QJsonDocument::fromJson(sim->Control("GET", path)).object(); }
    static void CreateAccount(const QString &name, const QString &password, const QString &phone)
    {
        const QJsonObject o{{QStringLiteral("username"), name},
                            {QStringLiteral("password"), password},
                            {QStringLiteral("phone"), phone},
                            {QStringLiteral("is_real"), true}};
        sim->Control("POST", QStringLiteral("/_control/account/create"), QJsonDocument(o).toJson());
    }
    static QString SendLoginCode(const QString &phone)
    {
        EXPECT_EQ(Post(PhoneCodeRequest(record, kCodeTypeLogin, phone)), QStringLiteral("发送成功"));
        return Get(QStringLiteral("/_control/account/code?phone=%1&type=%2").arg(phone).arg(kCodeTypeLogin))
            .value(QStringLiteral("code"))
            .toString();
    }
    static QJsonObject Throttle(const QString &name)
    {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("username"), name);
        return Get(QStringLiteral("/_control/account/throttle?") + q.toString(QUrl::FullyEncoded));
    }

    static TSimProcess *sim;
    static inline TExecutableStructure record;
};
TSimProcess *AccountServiceTest::sim = nullptr;

// Every digit moved by one: never the code itself.
QString Wrong(const QString &code)
{
    QString out;
    for (QChar c : code)
        out += QChar(u'0' + (c.unicode() - u'0' + 1) % 10);
    return out;
}

TEST_F(AccountServiceTest, APhoneCodeIsSpentAfterFiveWrongTries)
{
    const QString phone = QStringLiteral("13900139000");
    CreateAccount(QStringLiteral("phone-holder"), QStringLiteral("pw-12345"), phone);
    struct Case {
        int wrongTries;
        bool rightCodeLogsIn;
    };
    const Case cases[] = {{0, true}, {4, true}, {5, false}, {40, false}};
    for (const Case &k : cases) {
        const QString code = SendLoginCode(phone);
        ASSERT_EQ(code.size(), 6);
        for (int i = 0; i < k.wrongTries; ++i)
            ASSERT_EQ(Login(phone, Wrong(code), false), QStringLiteral("验证码错误或已过期")) << i;
        EXPECT_EQ(Login(phone, code, false),
                  k.rightCodeLogsIn ? QStringLiteral("登录成功") : QStringLiteral("验证码错误或已过期"))
            << k.wrongTries << " wrong tries first";
    }
    // A fresh code has its own tries.
    EXPECT_EQ(Login(phone, SendLoginCode(phone), false), QStringLiteral("登录成功"));
}

TEST_F(AccountServiceTest, WrongPasswordsMakeTheNextTryWaitLongerUntilASuccess)
{
    const QString name = QStringLiteral("slowed");
    CreateAccount(name, QStringLiteral("right-pw"), QString());
    EXPECT_EQ(Throttle(name).value(QStringLiteral("delay_ms")).toInt(), 0);
    // The wait each next try gets after 1, 2, 3 and 4 wrong passwords.
    const int expectedDelays[] = {250, 500, 1000, 2000};
    int failures = 0;
    for (int delay : expectedDelays) {
        // The usual answer: nothing tells a held try from a quick one.
        EXPECT_EQ(Login(name, QStringLiteral("guess-%1").arg(failures), true), QStringLiteral("账号或密码错误"));
        ++failures;
        const QJsonObject t = Throttle(name);
        EXPECT_EQ(t.value(QStringLiteral("failures")).toInt(), failures);
        EXPECT_EQ(t.value(QStringLiteral("delay_ms")).toInt(), delay) << failures << " wrong passwords";
    }
    // Another account is not held by this one's.
    EXPECT_EQ(Throttle(QStringLiteral("demo")).value(QStringLiteral("delay_ms")).toInt(), 0);
    EXPECT_EQ(Login(QStringLiteral("demo"), QStringLiteral("demo1234"), true), QStringLiteral("登录成功"));

    // The right password still logs in after its wait, and starts the account afresh.
    EXPECT_EQ(Login(name, QStringLiteral("right-pw"), true), QStringLiteral("登录成功"));
    const QJsonObject t = Throttle(name);
    EXPECT_EQ(t.value(QStringLiteral("failures")).toInt(), 0);
    EXPECT_EQ(t.value(QStringLiteral("delay_ms")).toInt(), 0);
}

} // namespace
