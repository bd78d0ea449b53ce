#pragma once
// Account replies of the login gate: a message whose first 44 characters are a coded header; its
// Ident (504 to 509) and Recog decide which dialog closes or takes input again and what the player
// is told. This is the reading; the dialogs act on it in gui/.
#include <QString>

#include <optional>

namespace vantor {

namespace net {
class TMessageCoder;
}

inline constexpr int kIdentNewAccountOk = 504;
inline constexpr int kIdentNewAccountFail = 505;
inline constexpr int kIdentChangePwdOk = 506;
inline constexpr int kIdentChangePwdFail = 507;
inline constexpr int kIdentGetBackPwdOk = 508;
inline constexpr int kIdentGetBackPwdFail = 509;

struct TAccountReply {
    enum TDialog { NewAccount, ChangePwd, GetBackPwd };
    int Ident = 0;
    int Recog = 0;
    TDialog Dialog = NewAccount;
    bool Success = false;
    QString Message;        // what the player is told
    bool ErrorIcon = false; // the message carries the error icon
};

// Messages starting with "+" or shorter than 44 characters, and idents outside 504 to 509, give
// nullopt. `coder` holds the key of the gate that sent the message. `newAccountName` is the account
// name of the last registration sent over the gate.
std::optional<TAccountReply> ParseAccountReply(const QString &text, const net::TMessageCoder &coder,
                                               const QString &newAccountName = QString());

} // namespace vantor
