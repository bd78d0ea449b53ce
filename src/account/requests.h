#pragma once
// What each account operation sends: its path, the title of its transport failure message, and its
// two parameter lists in the order the service expects them (before signing). The identifiers come
// from the identity record; "server_id" is the selected server's id, 0 while none is selected.
#include "account/signing.h"
#include "base/values.h"
#include "format/exeinfo.h"

namespace vantor {

struct TAccountRequest {
    QString Path;  // "/v1/..."
    QString Title; // the transport failure message starts with it
    TParamList P;  // top-level fields
    TParamList E;  // packed into "ext"
};

inline constexpr int kCodeTypeRegistration = 1; // phone code for a phone registration
inline constexpr int kCodeTypeLogin = 5;        // phone code for a login or a password change

// `passwordLogin` selects "event=password", otherwise "event=phone" (the account is then a phone
// number and the password a code).
TAccountRequest LoginRequest(const TExecutableStructure &id, int serverId, const QString &account,
                             const QString &password, bool passwordLogin);
TAccountRequest PhoneCodeRequest(const TExecutableStructure &id, int nType, const QString &phoneNumber);
// sId: the phone number, sCode: its code, sPasswd2: the chosen password.
TAccountRequest PhoneRegRequest(const TExecutableStructure &id, int serverId, const QString &sId, const QString &sCode,
                                const QString &sPasswd2);
// sPasswd1: the new password, sPasswd2: its repetition, sCode: the proof of the old credentials.
TAccountRequest ChangePasswdRequest(const TExecutableStructure &id, const QString &sAccount, const QString &sPasswd1,
                                    const QString &sPasswd2, const QString &sCode);

// The computer as the real-name request names it.
struct TDeviceInfo {
    QString DeviceName;   // at most 15 characters
    QString EquipmentNum; // decimal absolute value of the processor's feature flags
};
TDeviceInfo LocalDeviceInfo();

// The login values come from `login` as the last login left them.
TAccountRequest RealNameRequest(const TExecutableStructure &id, const TLoginState &login, const QString &cardName,
                                const QString &cardId, const TDeviceInfo &device);

// The ordinary registration's inputs, untrimmed.
struct TNewAccountInput {
    QString Account;
    QString Password;
    QString TrueName;
    QString IdCard;
};
TAccountRequest RegistrationRequest(const TExecutableStructure &id, int serverId, const TNewAccountInput &input);

} // namespace vantor
