/*
 * Pins the parameter lists built for each account operation: login, phone code, phone
 * registration, plain registration, password change and real-name binding. For each, it fixes
 * which names go into the signed top list P and which into E, whose text is carried inside ext.
 * Each request's P is then passed through SignParams to check the names actually posted. Further
 * tests fix how values are carried as typed, how a true name is encoded, what the local device
 * details look like, and which characters count as Chinese in an account name.
 */
#include "account/realname.h"
#include "account/registration.h"
#include "account/requests.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// A fixed identity for every request; only the promotion id varies, since it decides whether
// promote_id appears in E.
TExecutableStructure Identity(const QString &promoteId)
{
    TExecutableStructure id;
    id.sPlatform = QStringLiteral("pc");
    id.sCpGameId = QStringLiteral("cp1");
    id.sSubject = QStringLiteral("subj");
    id.sGameId = QStringLiteral("g9");
    id.sAgentId = QStringLiteral("ag");
    id.sPromoteId = promoteId;
    id.sAppName = QStringLiteral("Vantor");
    return id;
}

// The names of a list's lines, in order.
QStringList Names(const TParamList &list)
{
    QStringList names;
    for (const QString &line : list)
        names << line.section(QLatin1Char('='), 0, 0);
    return names;
}

QStringList Split(const char *names)
{
    // SkipEmptyParts turns "" into an empty list; the E expectations are never empty, so they are
    // split plainly.
    return QString::fromLatin1(names).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

TEST(AccountRequests, FieldsOfEveryOperationWithAndWithoutPromotionId)
{
    TLoginState login;
    login.LastUserId = QStringLiteral("10001");
    login.SmallId = QStringLiteral("0");
    login.Token = QStringLiteral("t");
    login.UserName = QStringLiteral("hero");
    const TDeviceInfo device{QStringLiteral("host"), QStringLiteral("12")};
    for (const QString &promote : {QString(), QStringLiteral("p7")}) {
        const TExecutableStructure id = Identity(promote);
        // opt puts promote_id just before the last E name, and only when the identity has a
        // promotion id.
        const QString opt = promote.isEmpty() ? QString() : QStringLiteral("promote_id,");
        const struct {
            TAccountRequest request;
            // top lists the names of P in order. posted lists the names after signing: sorted,
            // with ext placed among them and sign last. E's names never appear in posted.
            const char *path, *title, *top, *posted;
            QString ext;
        } cases[] = {
            {LoginRequest(id, 5, QStringLiteral("a"), QStringLiteral("b"), true), "/v1/login", "登录失败",
             "platform,cpgameid,subject,username,password", "cpgameid,ext,password,platform,subject,username,sign",
             "game_id,server_id,agent_id," + opt + "event"},
            {PhoneCodeRequest(id, 5, QStringLiteral("138")), "/v1/phone_code", "手机验证码",
             "platform,cpgameid,subject,game_id", "cpgameid,ext,game_id,platform,subject,sign", "type,phone"},
            {PhoneRegRequest(id, 5, QStringLiteral("138"), QStringLiteral("1234"), QString()), "/v1/reg",
             "手机注册账号失败", "platform,cpgameid,subject,username,password,reg_pwd",
             "cpgameid,ext,password,platform,reg_pwd,subject,username,sign",
             "game_id,server_id,agent_id,truename,id_card," + opt + "type"},
            {ChangePasswdRequest(id, QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("n"),
                                 QStringLiteral("o")),
             "/v1/edit_user", "用户修改密码", "platform,cpgameid,subject,username",
             "cpgameid,ext,platform,subject,username,sign", "code,password,repassword"},
            {RealNameRequest(id, login, QStringLiteral("张三"), QStringLiteral("x"), device), "/v1/bind_name",
             "实名认证", "platform,cpgameid,subject,userid,small_id,game_id,truename,id_card",
             "cpgameid,ext,game_id,id_card,platform,small_id,subject,truename,userid,sign",
             "device_name,equipment_num,token,promote_id,game_name,username"},
            {RegistrationRequest(id, 5,
                                 TNewAccountInput{QStringLiteral("a"), QStringLiteral("b"), QString(), QString()}),
             "/v1/reg", "注册失败", "platform,cpgameid,subject,username,password",
             "cpgameid,ext,password,platform,subject,username,sign",
             "game_id,server_id,agent_id,truename,id_card," + opt + "type"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.path) + " promote=" + promote.toStdString());
            EXPECT_EQ(c.request.Path, QLatin1String(c.path));
            EXPECT_EQ(c.request.Title, QString::fromUtf8(c.title));
            EXPECT_EQ(Names(c.request.P), Split(c.top));
            EXPECT_EQ(Names(c.request.E), c.ext.split(QLatin1Char(',')));
            TParamList signedP = c.request.P;
            // The key "k" only changes the value of sign, not the names checked.
            SignParams(signedP, c.request.E, QStringLiteral("k"));
            EXPECT_EQ(Names(signedP), Split(c.posted));
        }
    }
}

TEST(AccountRequests, ValuesAsTyped)
{
    const TExecutableStructure id = Identity(QString());
    // Leading and trailing spaces reach the list untouched. The final false selects event=phone
    // and true selects event=password, while the second argument becomes server_id.
    const TAccountRequest login = LoginRequest(id, 0, QStringLiteral(" hero "), QStringLiteral(" pw "), false);
    EXPECT_TRUE(login.P.contains(QStringLiteral("username= hero ")));
    EXPECT_TRUE(login.P.contains(QStringLiteral("password= pw ")));
    EXPECT_TRUE(login.E.contains(QStringLiteral("event=phone")));
    EXPECT_TRUE(login.E.contains(QStringLiteral("server_id=0")));
    EXPECT_TRUE(LoginRequest(id, 0, {}, {}, true).E.contains(QStringLiteral("event=password")));

    const TAccountRequest reg = PhoneRegRequest(id, 3, QStringLiteral("138"), QStringLiteral("c"), QString());
    // A phone registration carries reg_pwd, truename and id_card even when they are empty; its
    // type is 2, while a plain registration's is 1.
    EXPECT_TRUE(reg.P.contains(QStringLiteral("reg_pwd=")));
    EXPECT_TRUE(reg.E.contains(QStringLiteral("truename=")) && reg.E.contains(QStringLiteral("id_card=")));
    EXPECT_TRUE(reg.E.contains(QStringLiteral("type=2")));
    EXPECT_TRUE(RegistrationRequest(id, 3, {}).E.contains(QStringLiteral("type=1")));

    const TAccountRequest change = ChangePasswdRequest(id, QStringLiteral("a"), QStringLiteral("new1"),
                                                       QStringLiteral("new2"), QStringLiteral("old"));
    // The arguments are username, new password, repeated password and code, so "old" lands in
    // code, and E keeps the order code, password, repassword.
    EXPECT_EQ(change.E, (TParamList{QStringLiteral("code=old"), QStringLiteral("password=new1"),
                                    QStringLiteral("repassword=new2")}));

    // The real-name request always carries promote_id, and the true name once encoded.
    TLoginState state;
    const TAccountRequest real = RealNameRequest(id, state, QStringLiteral("A b"), QStringLiteral("1"), {});
    EXPECT_TRUE(real.E.contains(QStringLiteral("promote_id=")));
    // The space becomes '+' in P, the same encoding TrueNameEncode gives.
    EXPECT_TRUE(real.P.contains(QStringLiteral("truename=A+b")));
}

TEST(AccountRequests, TrueNameEncoding)
{
    // UTF-8 bytes are percent-encoded in upper-case hex and a space becomes '+'. Letters, digits
    // and the punctuation of the third case are kept, while '~', '+', '/' and '%' are escaped. An
    // empty name gives "".
    const struct {
        QString name;
        const char *encoded;
    } cases[] = {
        {QStringLiteral("张三"), "%E5%BC%A0%E4%B8%89"}, // six groups
        {QStringLiteral("Li Lei"), "Li+Lei"},
        {QStringLiteral("az09!$'()*-.@_"), "az09!$'()*-.@_"},
        {QStringLiteral("a~b+c/d%"), "a%7Eb%2Bc%2Fd%25"},
        {QStringLiteral("é"), "%C3%A9"},
        {QString(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrueNameEncode(c.name), QLatin1String(c.encoded)) << c.name.toStdString();
}

TEST(AccountRequests, DeviceInfo)
{
    const TDeviceInfo d = LocalDeviceInfo();
    // The device name is held to at most 15 characters, and the equipment number must be the text
    // of a non-negative integer.
    EXPECT_LE(d.DeviceName.size(), 15);
    bool number = false;
    EXPECT_GE(d.EquipmentNum.toLongLong(&number), 0);
    EXPECT_TRUE(number) << d.EquipmentNum.toStdString();
}

TEST(AccountRequests, ChineseCharactersInAccountNames)
{
    // Boundary points of the accepted ranges: U+9FEF is in and U+9FF0 out, U+3007 in and U+3006
    // out, U+E400 in and U+E5E9 out; U+F900 and U+2E80 are in. Full-width Latin letters do not
    // count.
    const struct {
        QString text;
        bool chinese;
    } cases[] = {
        {QStringLiteral("hero"), false},     {QStringLiteral("he中ro"), true},
        {QStringLiteral("ｈｅｒｏ"), false}, // full-width Latin
        {QStringLiteral("〇"), true},        // U+3007
        {QStringLiteral("ㄅ"), true},        // U+3105
        {QString(QChar(0x9FEF)), true},      {QString(QChar(0x9FF0)), false},
        {QString(QChar(0x3006)), false},     {QString(QChar(0xE400)), true},
        {QString(QChar(0xE5E9)), false},     {QString(QChar(0xF900)), true},
        {QString(QChar(0x2E80)), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContainsChineseCharacter(c.text), c.chinese) << c.text.toStdString();
}
