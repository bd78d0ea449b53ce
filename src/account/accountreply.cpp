#include "account/accountreply.h"

#include "account/changepwd.h"
#include "account/getbackpwd.h"
#include "account/newaccount.h"
#include "app/trace.h"
#include "net/messagecoder.h"

namespace vantor {
namespace {

constexpr int kIdentNewAccountOk = 504;
constexpr int kIdentNewAccountFail = 505;
constexpr int kIdentChangePwdOk = 506;
constexpr int kIdentChangePwdFail = 507;
constexpr int kIdentGetBackPwdOk = 508;
constexpr int kIdentGetBackPwdFail = 509;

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

int HandleAccountReply(const QString &text, const TAccountReplyTargets &targets)
{
    if (text.startsWith(QLatin1Char('+')) || text.size() < net::kHeaderTextSize)
        return 0;
    // The header is plain ASCII; anything else decodes as garbage, like a wrong key.
    const net::TDefaultMessage msg = net::DecodeDefaultMessage(text.left(net::kHeaderTextSize).toLatin1());

    const QString title = QStringLiteral("提示信息");
    auto show = [&](QWidget *parent, QMessageBox::Icon icon, const QString &message) {
        if (targets.MessageBox)
            targets.MessageBox(parent, icon, title, message);
        else
            ShowMessageBox(parent, icon, title, message);
    };
    const auto none = QMessageBox::NoIcon;

    switch (msg.Ident) {
    case kIdentNewAccountOk:
        show(targets.NewAccount, none,
             QStringLiteral(
                 "您的帐号创建成功。\r请妥善保管您的帐号和密码，\r并且不要因任何原因把帐号和密码告诉任何其他人。"));
        if (targets.NewAccount)
            targets.NewAccount->CloseForm();
        break;
    case kIdentNewAccountFail:
        show(targets.NewAccount, none, NewAccountRefusal(msg.Recog, targets.NewAccountName));
        if (targets.NewAccount)
            targets.NewAccount->EnableSubmit();
        break;
    case kIdentChangePwdOk:
        if (targets.ChangePwd)
            targets.ChangePwd->CloseForm();
        show(targets.ChangePwd, none, QStringLiteral("密码修改成功。"));
        break;
    case kIdentChangePwdFail:
        if (targets.ChangePwd)
            targets.ChangePwd->EnableSubmit();
        show(targets.ChangePwd, none, ChangePwdRefusal(msg.Recog));
        break;
    case kIdentGetBackPwdOk:
        if (targets.GetBackPwd)
            targets.GetBackPwd->CloseForm();
        show(targets.GetBackPwd, none, QStringLiteral("密码找回成功。"));
        break;
    case kIdentGetBackPwdFail:
        if (targets.GetBackPwd)
            targets.GetBackPwd->EnableSubmit();
        show(targets.GetBackPwd, QMessageBox::Critical, GetBackPwdRefusal(msg.Recog));
        break;
    default:
        return 0;
    }
    Trace(QStringLiteral("登录网关帐号消息 Ident=%1 Recog=%2").arg(msg.Ident).arg(msg.Recog));
    return msg.Ident;
}

} // namespace vantor
