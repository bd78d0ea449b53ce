/*
 * Turns a login-gate message into dialog actions. ParseAccountReply decodes it with the gate's
 * coder and names one of three dialogs, which then either closes on success or has its submit
 * button enabled again on failure. The player is told in a message box parented to that dialog,
 * through the targets' box function or else ShowMessageBox. The reply is traced and its ident
 * returned, while a message that is no account reply returns 0 and touches nothing.
 */
#include "gui/accountreplies.h"

#include "account/accountreply.h"
#include "base/trace.h"
#include "gui/changepwd.h"
#include "gui/getbackpwd.h"
#include "gui/newaccount.h"

namespace vantor {

int HandleAccountReply(const QString &text, const net::TMessageCoder &coder, const TAccountReplyTargets &targets)
{
    const std::optional<TAccountReply> reply = ParseAccountReply(text, coder, targets.NewAccountName);
    if (!reply)
        return 0;
    QWidget *parent = nullptr;
    TAccountDialog *dialog = nullptr;
    // A dialog left unset in the targets leaves parent and dialog null, so the box still shows
    // (unparented) but act does nothing.
    switch (reply->Dialog) {
    case TAccountReply::NewAccount:
        parent = dialog = targets.NewAccount;
        break;
    case TAccountReply::ChangePwd:
        parent = dialog = targets.ChangePwd;
        break;
    case TAccountReply::GetBackPwd:
        parent = dialog = targets.GetBackPwd;
        break;
    }
    auto show = [&] {
        const QString title = QStringLiteral("提示信息");
        // Only replies flagged as errors get the critical icon; all others show with no icon.
        const auto icon = reply->ErrorIcon ? QMessageBox::Critical : QMessageBox::NoIcon;
        if (targets.MessageBox)
            targets.MessageBox(parent, icon, title, reply->Message);
        else
            ShowMessageBox(parent, icon, title, reply->Message);
    };
    auto act = [&] {
        if (!dialog)
            return;
        if (reply->Success)
            dialog->CloseForm();
        else if (reply->Dialog == TAccountReply::NewAccount)
            targets.NewAccount->EnableSubmit();
        else if (reply->Dialog == TAccountReply::ChangePwd)
            targets.ChangePwd->EnableSubmit();
        else
            targets.GetBackPwd->EnableSubmit();
    };
    // The new-account dialog tells first and acts after; the others act first.
    if (reply->Dialog == TAccountReply::NewAccount) {
        show();
        act();
    } else {
        act();
        show();
    }
    Trace(QStringLiteral("登录网关帐号消息 Ident=%1 Recog=%2").arg(reply->Ident).arg(reply->Recog));
    return reply->Ident;
}

} // namespace vantor
