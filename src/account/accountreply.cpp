/*
 * Decodes an account server's text reply: the fixed-size header at its start is decoded with the
 * caller's coder, and its Ident picks the dialog the reply belongs to, the success flag and the
 * message to show. For refusals the header's Recog selects the text through the three refusal
 * helpers. Text starting with '+', text shorter than a header and any Ident outside the six
 * handled ones give no reply at all.
 */
#include "account/accountreply.h"

#include "net/gate/messagecoder.h"

namespace vantor {
namespace {

// For example, Recog 0 names the taken account, so the message reads: 帐号 "name" 已被其他的玩家使用了。 and so
// on.
QString NewAccountRefusal(int recog, const QString &account)
{
    switch (recog) {
    case -2:
        return QStringLiteral("此帐号名被禁止使用！");
    case 0:
        return QStringLiteral("帐号 \"") + account +
               QStringLiteral("\" 已被其他的玩家使用了。\r请选择其它帐号名注册。");
    case 1:
        return QStringLiteral("验证码输入错误，请重新输入！！！");
    default:
        // Any Recog without its own text is shown with its number, so the message still tells
        // codes apart.
        return QStringLiteral("帐号创建失败，请确认帐号是否包括空格、及非法字符！Code: ") + QString::number(recog);
    }
}

QString ChangePwdRefusal(int recog)
{
    switch (recog) {
    case -2:
        return QStringLiteral("此帐号被锁定！");
    case -1:
        return QStringLiteral("输入的原始密码不正确！");
    case 0:
        return QStringLiteral("输入的帐号不存在！！！");
    default:
        // Every Recog other than -2, -1 and 0, positive ones included, gets the short-password
        // text.
        return QStringLiteral("输入的新密码长度小于四位！");
    }
}

QString GetBackPwdRefusal(int recog)
{
    switch (recog) {
    case -3:
        return QStringLiteral("答案输入不正确！！！");
    case -2:
        return QStringLiteral("此帐号被锁定！！！\r请稍候三分钟再重新执行此操作。");
    case -1:
        return QStringLiteral("问题答案不正确！！！");
    case 0:
        return QStringLiteral("输入的帐号不存在！！！");
    default:
        return QStringLiteral("未知错误！");
    }
}

} // namespace

std::optional<TAccountReply> ParseAccountReply(const QString &text, const net::TMessageCoder &coder,
                                               const QString &newAccountName)
{
    // Checked before left(), so only texts holding a whole header are decoded; a '+' line is not
    // taken as an account reply.
    if (text.startsWith(QLatin1Char('+')) || text.size() < net::kHeaderTextSize)
        return std::nullopt;
    // The header is plain ASCII; anything else decodes as garbage, like a wrong key.
    const net::TDefaultMessage msg = coder.DecodeMessage(text.left(net::kHeaderTextSize).toLatin1());
    TAccountReply r;
    r.Ident = msg.Ident;
    r.Recog = msg.Recog;
    switch (msg.Ident) {
    case kIdentNewAccountOk:
        r.Dialog = TAccountReply::NewAccount;
        r.Success = true;
        r.Message = QStringLiteral(
            "您的帐号创建成功。\r请妥善保管您的帐号和密码，\r并且不要因任何原因把帐号和密码告诉任何其他人。");
        break;
    case kIdentNewAccountFail:
        r.Dialog = TAccountReply::NewAccount;
        r.Message = NewAccountRefusal(msg.Recog, newAccountName);
        break;
    case kIdentChangePwdOk:
        r.Dialog = TAccountReply::ChangePwd;
        r.Success = true;
        r.Message = QStringLiteral("密码修改成功。");
        break;
    case kIdentChangePwdFail:
        r.Dialog = TAccountReply::ChangePwd;
        r.Message = ChangePwdRefusal(msg.Recog);
        break;
    case kIdentGetBackPwdOk:
        r.Dialog = TAccountReply::GetBackPwd;
        r.Success = true;
        r.Message = QStringLiteral("密码找回成功。");
        break;
    case kIdentGetBackPwdFail:
        r.Dialog = TAccountReply::GetBackPwd;
        r.Message = GetBackPwdRefusal(msg.Recog);
        // Only a failed password recovery asks for the error icon.
        r.ErrorIcon = true;
        break;
    default:
        return std::nullopt;
    }
    return r;
}

} // namespace vantor
