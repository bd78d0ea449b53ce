#pragma once
// Account replies of the login gate: a message whose first 44 characters are a coded header; its
// Ident (504 to 509) and Recog decide which dialog closes or takes input again and what the player
// is told.
#include "account/messagebox.h"

#include <QString>

namespace vantor {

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

// Messages starting with "+" or shorter than 44 characters, and idents outside 504 to 509, are
// ignored. Returns the ident acted on, or 0.
int HandleAccountReply(const QString &text, const TAccountReplyTargets &targets);

} // namespace vantor
