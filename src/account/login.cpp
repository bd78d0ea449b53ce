/*
 * Turns the account service's "data" text into login values in TLoginState and, for a login,
 * chooses the next step. Each function parses with ObjectOf and reads the nested "ext" object with
 * MemberObject; the lenient readers turn absent members into empty text or 0. ApplyLoginReply
 * picks the verified or the real-name route by "is_real". The two registration readers only fill
 * identity fields.
 */
#include "account/login.h"

#include "base/jsonlenient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace vantor {
namespace {

// A parse error and a document that is an array or a scalar both give nullopt, so callers treat
// them alike.
std::optional<QJsonObject> ObjectOf(const QString &data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A member that is an object; anything else counts as absent.
std::optional<QJsonObject> MemberObject(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

} // namespace

TLoginOutcome ApplyLoginReply(const QString &data, TLoginState &login)
{
    // Starts as Failed, so data that does not parse returns Failed and leaves `login` untouched.
    TLoginOutcome out;
    const std::optional<QJsonObject> d = ObjectOf(data);
    if (!d)
        return out;
    const int isReal = json::Int32Of(*d, QLatin1String("is_real"));
    out.RealUrl = json::TextOf(*d, QLatin1String("real_url"));
    login.UserId = json::TextOf(*d, QLatin1String("user_id"));
    // RealNameRequest reads LastUserId, so this copy stays usable after the play sequence clears
    // UserId for a web verification.
    login.LastUserId = login.UserId;
    login.Token = json::TextOf(*d, QLatin1String("token"));
    login.LastToken = login.Token;
    const std::optional<QJsonObject> ext = MemberObject(*d, QLatin1String("ext"));

    // Any nonzero value counts as verified; an absent "is_real" reads as 0 and takes the
    // unverified route.
    if (isReal != 0) {
        if (!ext) {
            // User id and token are already written, but uid, user name and sub-account keep their
            // old values.
            out.Step = TLoginOutcome::VerifiedWithoutExt;
            return out;
        }
        login.Uid = json::TextOf(*ext, QLatin1String("uid"));
        const QString name = json::TextOf(*ext, QLatin1String("username"));
        // An empty or absent name keeps the typed account that the caller left in UserName.
        if (!name.isEmpty())
            login.UserName = name;
        login.SmallId = json::TextOf(*ext, QLatin1String("small_id"));
        // Without a user id the game start would log in again at once, and again: stop here.
        out.Step = login.UserId.isEmpty() ? TLoginOutcome::NoUserId : TLoginOutcome::Verified;
        return out;
    }

    // Without "ext" the sub-account keeps its old value; with "ext" it is always overwritten, e.g.
    // small_list [{"small_id":7},{"small_id":9}] gives "7", and an absent or empty list gives "0".
    if (ext) {
        const QJsonValue list = ext->value(QLatin1String("small_list"));
        int first = 0;
        if (list.isArray() && !list.toArray().isEmpty())
            first = json::Int32Of(list.toArray().first().toObject(), QLatin1String("small_id"));
        login.SmallId = QString::number(first);
    }
    // An empty RealUrl sends the player to the launcher's dialog instead of the web page.
    out.Step = out.RealUrl.isEmpty() ? TLoginOutcome::RealNameDialog : TLoginOutcome::RealNameWeb;
    return out;
}

bool ApplyPhoneRegReply(const QString &data, TLoginState &login)
{
    const std::optional<QJsonObject> d = ObjectOf(data);
    // Only looks up "ext" when parsing succeeded; a missing or non-object "ext" counts as failure.
    const std::optional<QJsonObject> ext = d ? MemberObject(*d, QLatin1String("ext")) : std::nullopt;
    if (!ext)
        return false;
    login.Uid = json::TextOf(*ext, QLatin1String("uid"));
    const QString name = json::TextOf(*ext, QLatin1String("username"));
    if (!name.isEmpty())
        login.UserName = name;
    login.SmallId = json::TextOf(*ext, QLatin1String("small_id"));
    return true;
}

bool ApplyRegistrationReply(const QString &data, const QString &account, TLoginState &login)
{
    const std::optional<QJsonObject> d = ObjectOf(data);
    if (!d)
        return false;
    // The typed account is set first so that a non-empty name from "ext" can replace it below.
    login.UserName = account;
    login.UserId = json::TextOf(*d, QLatin1String("user_id"));
    login.Token = json::TextOf(*d, QLatin1String("token"));
    if (const std::optional<QJsonObject> ext = MemberObject(*d, QLatin1String("ext"))) {
        login.Uid = json::TextOf(*ext, QLatin1String("uid"));
        const QString name = json::TextOf(*ext, QLatin1String("username"));
        if (!name.isEmpty())
            login.UserName = name;
    }
    // Cleared last, after the token was stored; an empty UserId makes the next play press log in.
    login.UserId.clear(); // registered, not logged in
    return true;
}

} // namespace vantor
