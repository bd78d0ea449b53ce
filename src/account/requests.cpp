/*
 * Builds each account operation's TAccountRequest: the path, the failure title and two lists of
 * "name=value" lines. Every request starts P with Head, and the login and both registrations start
 * E with ExtHead; then each operation appends its own fields. The lists are not signed here:
 * SignParams adds "ext" and "sign" afterwards.
 */
#include "account/requests.h"

#include "account/realname.h"
#include "platform/machine.h"

#include <cstdlib>

namespace vantor {
namespace {

// The value is appended as it stands; ParamsToJson and FormBody split each line at its first "=".
QString Line(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1Char('=') + value;
}

// platform, cpgameid, subject: the head of every request.
TParamList Head(const TExecutableStructure &id)
{
    return {Line("platform", id.sPlatform), Line("cpgameid", id.sCpGameId), Line("subject", id.sSubject)};
}

// game_id, server_id, agent_id: the head of the login's and the registrations' ext lists.
TParamList ExtHead(const TExecutableStructure &id, int serverId)
{
    // The server id is written in decimal, e.g. "server_id=0" while no server is selected.
    return {Line("game_id", id.sGameId), Line("server_id", QString::number(serverId)), Line("agent_id", id.sAgentId)};
}

void AddPromoteIdIfSet(TParamList &E, const TExecutableStructure &id)
{
    // An empty promote id leaves the line out entirely, whereas RealNameRequest always sends it,
    // empty or not.
    if (!id.sPromoteId.isEmpty())
        E << Line("promote_id", id.sPromoteId);
}

} // namespace

TAccountRequest LoginRequest(const TExecutableStructure &id, int serverId, const QString &account,
                             const QString &password, bool passwordLogin)
{
    // Account and password go top-level; ext gets game, server and agent ids, the optional promote
    // id and the event.
    TAccountRequest r{QStringLiteral("/v1/login"), QStringLiteral("登录失败"), Head(id), ExtHead(id, serverId)};
    r.P << Line("username", account) << Line("password", password);
    AddPromoteIdIfSet(r.E, id);
    r.E << Line("event", passwordLogin ? QStringLiteral("password") : QStringLiteral("phone"));
    return r;
}

TAccountRequest PhoneCodeRequest(const TExecutableStructure &id, int nType, const QString &phoneNumber)
{
    // There is no ext head here: game_id goes top-level and ext holds only the code type and the
    // phone number.
    TAccountRequest r{QStringLiteral("/v1/phone_code"), QStringLiteral("手机验证码"), Head(id), {}};
    r.P << Line("game_id", id.sGameId);
    r.E << Line("type", QString::number(nType)) << Line("phone", phoneNumber);
    return r;
}

TAccountRequest PhoneRegRequest(const TExecutableStructure &id, int serverId, const QString &sId, const QString &sCode,
                                const QString &sPasswd2)
{
    TAccountRequest r{QStringLiteral("/v1/reg"), QStringLiteral("手机注册账号失败"), Head(id), ExtHead(id, serverId)};
    // The phone number takes the place of the user name and the code the place of the password;
    // the chosen password goes as reg_pwd.
    r.P << Line("username", sId) << Line("password", sCode) << Line("reg_pwd", sPasswd2);
    // The true name and id card are sent empty; type 2 marks this as a phone registration, against
    // 1 in RegistrationRequest.
    r.E << Line("truename", QString()) << Line("id_card", QString());
    AddPromoteIdIfSet(r.E, id);
    r.E << Line("type", QStringLiteral("2"));
    return r;
}

TAccountRequest ChangePasswdRequest(const TExecutableStructure &id, const QString &sAccount, const QString &sPasswd1,
                                    const QString &sPasswd2, const QString &sCode)
{
    TAccountRequest r{QStringLiteral("/v1/edit_user"), QStringLiteral("用户修改密码"), Head(id), {}};
    // Only the account is top-level; both passwords and the code travel inside ext.
    r.P << Line("username", sAccount);
    r.E << Line("code", sCode) << Line("password", sPasswd1) << Line("repassword", sPasswd2);
    return r;
}

TDeviceInfo LocalDeviceInfo()
{
    // The feature flags taken as a signed value; its absolute value, which for the smallest value
    // needs 64 bits.
    const qint64 flags = platform::CpuidLeaf1Ecx();
    // std::llabs gives an unsigned decimal text, e.g. flags of -5 give "5".
    return TDeviceInfo{platform::DeviceName(), QString::number(std::llabs(flags))};
}

TAccountRequest RealNameRequest(const TExecutableStructure &id, const TLoginState &login, const QString &cardName,
                                const QString &cardId, const TDeviceInfo &device)
{
    TAccountRequest r{QStringLiteral("/v1/bind_name"), QStringLiteral("实名认证"), Head(id), {}};
    // The user id is LastUserId, which survives the UserId clear done before web verification; the
    // true name is encoded first, and the form encoding applies on top of it.
    r.P << Line("userid", login.LastUserId) << Line("small_id", login.SmallId) << Line("game_id", id.sGameId)
        << Line("truename", TrueNameEncode(cardName)) << Line("id_card", cardId);
    // The token and user name come from the last login; promote_id is sent even when empty.
    r.E << Line("device_name", device.DeviceName) << Line("equipment_num", device.EquipmentNum)
        << Line("token", login.Token) << Line("promote_id", id.sPromoteId) << Line("game_name", id.sAppName)
        << Line("username", login.UserName);
    return r;
}

TAccountRequest RegistrationRequest(const TExecutableStructure &id, int serverId, const TNewAccountInput &input)
{
    TAccountRequest r{QStringLiteral("/v1/reg"), QStringLiteral("注册失败"), Head(id), ExtHead(id, serverId)};
    r.P << Line("username", input.Account) << Line("password", input.Password);
    // Here the true name goes as typed, without TrueNameEncode.
    r.E << Line("truename", input.TrueName) << Line("id_card", input.IdCard);
    AddPromoteIdIfSet(r.E, id);
    r.E << Line("type", QStringLiteral("1"));
    return r;
}

} // namespace vantor
