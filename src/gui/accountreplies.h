#pragma once
// The dialogs' side of the login gate's account replies: which dialog closes or takes input again,
// and the message box that tells the player.
#include "gui/messagebox.h"

#include <QString>

namespace vantor {

namespace net {
class TMessageCoder;
}

class TFrmNewAccount;
class TFRMChangePWD;
class TfrmGetBackPwd;

struct TAccountReplyTargets {
    TFrmNewAccount *NewAccount = nullptr;
    TFRMChangePWD *ChangePwd = nullptr;
    TfrmGetBackPwd *GetBackPwd = nullptr;
    // Account name of the last registration sent over the gate link (none is ever sent).
    QString NewAccountName;
    // Modal box; ShowMessageBox when unset.
    TMessageBoxFn MessageBox;
};

// Returns the ident acted on, or 0 for messages that are no account reply. `coder` holds the key of
// the gate that sent the message.
int HandleAccountReply(const QString &text, const net::TMessageCoder &coder, const TAccountReplyTargets &targets);

} // namespace vantor
