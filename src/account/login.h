#pragma once
// The login values (TLoginState) taken from the service's replies: the login's, the phone
// registration's and the ordinary registration's. Members are read leniently: absent ones read as
// empty text or 0.
#include "base/values.h"

#include <QString>

namespace vantor {

struct TLoginOutcome {
    enum TStep {
        Failed,             // "data" is no object: nothing changed but the typed account
        Verified,           // logged in: the game start goes on
        VerifiedWithoutExt, // logged in, but nothing is started; the next start launches directly
        NoUserId,           // a verified reply without a user id: still logged out, nothing started
        RealNameWeb,        // unverified, verification on the service's page (RealUrl)
        RealNameDialog,     // unverified, verification in the launcher's dialog
    };
    TStep Step = Failed;
    QString RealUrl;
};

// Applies a successful login reply's data to `login`: user id and token (each also as the "last"
// copy), then by "is_real" the verified values (uid, user name, sub-account) or the first
// sub-account of "small_list". `login.UserName` must already hold the typed account.
TLoginOutcome ApplyLoginReply(const QString &data, TLoginState &login);

// A phone registration's data: "ext" with uid, user name and sub-account. False (nothing changed)
// when there is no "ext" object. Does not log the player in.
bool ApplyPhoneRegReply(const QString &data, TLoginState &login);

// An ordinary registration's data: user name (the typed account, or ext's name when set), user id,
// token and uid; the user id is cleared again at once, so the player is not logged in. False
// (nothing changed) when data is no object.
bool ApplyRegistrationReply(const QString &data, const QString &account, TLoginState &login);

} // namespace vantor
