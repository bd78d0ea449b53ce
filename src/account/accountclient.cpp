/*
 * Implements the account client. Each operation builds its request from the executable record and
 * the shared TAppState, then hands it to SendPost, which signs it, posts it as a form-encoded HTTP
 * job and, on the job's Finished, interprets the reply, shows any notice and then calls the
 * operation's own callback. That callback turns the interpreted reply into a bool or a login
 * outcome and, for login and registrations, writes the reply's values into the shared login state.
 * FPending counts jobs posted and not yet finished.
 */
#include "account/accountclient.h"

#include "base/constants.h"
#include "base/trace.h"

#include <QNetworkRequest>
#include <QPointer>

namespace vantor {

TAccountClient::TAccountClient(const TExecutableStructure &record, TAppState &state, QNetworkAccessManager *network,
                               QObject *parent)
    : QObject(parent), FRecord(record), FState(state), FNetwork(network), FBaseUrl(AccountServiceAddress()),
      FSignKey(QString::fromLatin1(AccountSignKey)), FLimits(http::THttpLimits::Document())
{
    // Keeps the document limits' other values and only caps the reply size.
    FLimits.MaxBytes = kMaxAccountReplyBytes;
}

void TAccountClient::Notify(const TNotice &notice) const
{
    // Every notice is traced, whether or not a notice function is set.
    Trace(QStringLiteral("账号服务提示 %1: %2").arg(notice.Title, notice.Text));
    if (FNotify)
        FNotify(notice);
}

void TAccountClient::SendPost(TAccountRequest request, TPostDone done, const QString &existsPrefix)
{
    // Signing edits the parameters in place, so the signed set is exactly what FormBody sends
    // below.
    SignParams(request.P, request.E, FSignKey);
    const QString url = FBaseUrl + request.Path;
    Trace(QStringLiteral("账号服务请求 %1").arg(url));

    // The job is a child of the client, so destroying the client destroys unfinished jobs and
    // their handlers never run; a finished job frees itself with deleteLater.
    auto *job = new http::THttpJob(FNetwork, this);
    job->SetLimits(FLimits);
    QNetworkRequest post{QUrl(url)};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Raised before the post and lowered first thing in the handler, so Pending() covers exactly
    // the jobs in flight.
    ++FPending;
    connect(job, &http::THttpJob::Finished, this,
            [this, job, path = request.Path, title = request.Title, existsPrefix,
             done = std::move(done)](const TWorkResult &fetched) {
                job->deleteLater();
                --FPending;
                const TPostResult result =
                    InterpretReply(fetched.Reason, job->Body(), job->ContentType(), title, existsPrefix);
                Trace(QStringLiteral("账号服务应答 %1 %2").arg(path, result.Ok ? u"成功" : u"失败"));
                // A notice may run a modal box; the client may be gone when it returns.
                QPointer<TAccountClient> alive(this);
                if (result.Notice)
                    Notify(*result.Notice);
                if (!alive)
                    return;
                done(result);
                if (alive)
                    emit Answered(path, result.Ok);
            });
    job->Post(post, FormBody(request.P));
}

void TAccountClient::LoginParam(const QString &Account, const QString &Password, TLoginDone done)
{
    // The password stays out of the trace.
    Trace(QStringLiteral("登录游戏 %1 ***").arg(Account));
    // Set before the reply, so the typed account stays in UserName even when the login fails.
    Login().UserName = Account;
    SendPost(LoginRequest(FRecord, FState.Server.SelectedServerId, Account, Password, Login().PasswordLogin),
             [this, done = std::move(done)](const TPostResult &r) {
                 // A failed post leaves the outcome default-constructed, and that is what `done`
                 // receives.
                 TLoginOutcome outcome;
                 if (r.Ok) {
                     outcome = ApplyLoginReply(r.Data, Login());
                     if (outcome.Step == TLoginOutcome::Failed)
                         Notify(TNotice{TNoticeIcon::Error, QString::fromUtf16(kNoticeTitle),
                                        QStringLiteral("获取令牌错误！")});
                     // Verified, yet without an id the game cannot start: the player is told, as
                     // for any failed login, instead of a press on the start button doing nothing.
                     if (outcome.Step == TLoginOutcome::NoUserId)
                         Notify(TNotice{TNoticeIcon::Error, QString::fromUtf16(kNoticeTitle),
                                        QStringLiteral("登录失败, 原因:登录应答没有用户编号")});
                 }
                 done(outcome);
             });
}

void TAccountClient::PhoneCodeParam(int nType, const QString &PhoneNumber, TDone done)
{
    Trace(QStringLiteral("发送手机短信 [%1]%2").arg(nType).arg(PhoneNumber));
    SendPost(PhoneCodeRequest(FRecord, nType, PhoneNumber),
             [done = std::move(done)](const TPostResult &r) { done(r.Ok); });
}

void TAccountClient::PhoneRegAccountParam(const QString &sId, const QString &sCode, const QString &sPasswd2, TDone done)
{
    SendPost(
        PhoneRegRequest(FRecord, FState.Server.SelectedServerId, sId, sCode, sPasswd2),
        [this, done = std::move(done)](const TPostResult &r) {
            // A reply without "ext" is a failure without a message.
            const bool ok = r.Ok && ApplyPhoneRegReply(r.Data, Login());
            if (ok)
                Notify(TNotice{TNoticeIcon::Information, QStringLiteral("账号注册"), QStringLiteral("注册成功。")});
            done(ok);
        });
}

void TAccountClient::ChangePasswdParam(const QString &sAccount, const QString &sPasswd1, const QString &sPasswd2,
                                       const QString &sCode, TDone done)
{
    Trace(QStringLiteral("用户修改密码 [%1]p1:*** p2:*** ***").arg(sAccount));
    SendPost(ChangePasswdRequest(FRecord, sAccount, sPasswd1, sPasswd2, sCode),
             [done = std::move(done)](const TPostResult &r) { done(r.Ok); });
}

void TAccountClient::RealNameParam(const QString &CardName, const QString &CardId, TDone done)
{
    Trace(QStringLiteral("实名认证 %1").arg(Login().SmallId));
    // Device details are gathered on the first real-name request and reused for later ones.
    if (!FDevice)
        FDevice = LocalDeviceInfo();
    SendPost(RealNameRequest(FRecord, Login(), CardName, CardId, *FDevice),
             [done = std::move(done)](const TPostResult &r) { done(r.Ok); });
}

void TAccountClient::RegisterAccount(const TNewAccountInput &input, TDone done)
{
    SendPost(
        RegistrationRequest(FRecord, FState.Server.SelectedServerId, input),
        [this, account = input.Account, done = std::move(done)](const TPostResult &r) {
            if (!r.Ok) {
                done(false);
                return;
            }
            // A successful post whose reply the login values cannot take is reported as a token
            // error and counts as failure.
            if (!ApplyRegistrationReply(r.Data, account, Login())) {
                Notify(TNotice{TNoticeIcon::Error, QString::fromUtf16(kNoticeTitle), QStringLiteral("获取令牌错误！")});
                done(false);
                return;
            }
            Notify(TNotice{TNoticeIcon::Information, QString::fromUtf16(kNoticeTitle), QStringLiteral("注册成功。")});
            done(true);
        },
        QStringLiteral("注册失败，"));
}

void TAccountClient::ForgetLogin()
{
    // Only the ids are cleared; UserName and the other login values stay.
    Login().UserId.clear();
    Login().SmallId.clear();
}

} // namespace vantor
