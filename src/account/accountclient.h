#pragma once
// The launcher's side of the account service: every operation signs its request, posts it as one
// HTTP job and reads the reply when the job's Finished arrives. Nothing here waits: the caller
// passes what to do with the outcome, and the event loop keeps running meanwhile (the window keeps
// painting and answering). What the player must be told goes to the notice function.
//
// Outcome callbacks are called from the event loop, never from inside the call that started the
// request. Destroying the client abandons running requests without calling back.
#include "account/login.h"
#include "account/requests.h"
#include "account/sendpost.h"
#include "base/values.h"
#include "format/exeinfo.h"
#include "net/http/httpjob.h"

#include <QObject>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vantor {

class TAccountClient : public QObject {
    Q_OBJECT
public:
    using TDone = std::function<void(bool ok)>;
    using TPostDone = std::function<void(const TPostResult &result)>;
    using TLoginDone = std::function<void(const TLoginOutcome &outcome)>;

    // `state` (login values, selected server) and `network` must outlive the client.
    TAccountClient(const TExecutableStructure &record, TAppState &state, QNetworkAccessManager *network,
                   QObject *parent = nullptr);

    // Where the modal messages go; without one they are only traced.
    void SetNotify(TNoticeFn notify) { FNotify = std::move(notify); }
    void Notify(const TNotice &notice) const;
    // AccountServiceAddress() unless set.
    void SetBaseUrl(const QString &base) { FBaseUrl = base; }
    QString BaseUrl() const { return FBaseUrl; }
    void SetSignKey(const QString &key) { FSignKey = key; }
    // The document limits by default (a stalled service fails after the time-outs).
    void SetLimits(const http::THttpLimits &limits) { FLimits = limits; }

    const TExecutableStructure &Record() const { return FRecord; }
    TLoginState &Login() { return FState.Login; }
    // Requests sent and not yet answered.
    int Pending() const { return FPending; }

    // Signs the request and posts it to the base address + its path; `done` gets the interpreted
    // reply after its notice (if any) has been shown. `existsPrefix` leads the message of a reply
    // whose "msg" says something exists.
    void SendPost(TAccountRequest request, TPostDone done, const QString &existsPrefix = QStringLiteral("登录失败，"));

    // One login with the typed texts (untrimmed). UserName takes the account at once.
    void LoginParam(const QString &Account, const QString &Password, TLoginDone done);
    // Asks the service to send a code of type nType (kCodeType...) to the number, unchecked.
    void PhoneCodeParam(int nType, const QString &PhoneNumber, TDone done);
    // Registers a phone account; on success the uid, user name and sub-account are kept and
    // "注册成功。" is shown. Does not log in.
    void PhoneRegAccountParam(const QString &sId, const QString &sCode, const QString &sPasswd2, TDone done);
    void ChangePasswdParam(const QString &sAccount, const QString &sPasswd1, const QString &sPasswd2,
                           const QString &sCode, TDone done);
    // Verifies the logged-in account's holder with the login values as the last login left them.
    void RealNameParam(const QString &CardName, const QString &CardId, TDone done);
    // The new-account dialog's ordinary registration, with its own texts ("注册失败").
    void RegisterAccount(const TNewAccountInput &input, TDone done);

    // Logged out: UserId and SmallId cleared (the real-name dialog's end).
    void ForgetLogin();

signals:
    // After a reply to `path` was handled (its outcome callback has run).
    void Answered(const QString &path, bool ok);

private:
    TExecutableStructure FRecord;
    TAppState &FState;
    QNetworkAccessManager *FNetwork;
    QString FBaseUrl;
    QString FSignKey;
    http::THttpLimits FLimits;
    std::optional<TDeviceInfo> FDevice;
    TNoticeFn FNotify;
    int FPending = 0;
};

} // namespace vantor
