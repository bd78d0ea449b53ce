/*
 * Handles one start-button press. A logged-in player goes straight to the injected game start.
 * Otherwise the typed texts are checked and passed to the injected login, whose later outcome
 * OnLogin maps to a TPlayOutcome. FLoginRunning blocks a second login while one is pending, and
 * each press emits Ended once.
 */
#include "account/playsequence.h"

#include "base/trace.h"

#include <QPointer>

namespace vantor {

TPlaySequence::TPlaySequence(TAppState &state, TLogin login, TGameStart start, QObject *parent)
    : QObject(parent), FState(state), FLogin(std::move(login)), FStart(std::move(start))
{
    // Registering the type lets Ended carry a TPlayOutcome over queued connections.
    qRegisterMetaType<TPlayOutcome>();
}

void TPlaySequence::Play(const QString &account, const QString &password)
{
    Trace(QStringLiteral("开始游戏"));
    // A user id left by an earlier login skips the typed texts entirely.
    if (!FState.Login.UserId.isEmpty()) {
        StartLoggedIn();
        return;
    }
    if (FLoginRunning) {
        Trace(QStringLiteral("登录进行中"));
        emit Ended({TPlayOutcome::LoginRunning});
        return;
    }
    // The account is remembered even when the press then fails because the password is empty.
    FState.Login.DefaultAccount = account;
    if (account.isEmpty()) {
        emit Ended({TPlayOutcome::NoAccount, QStringLiteral("用户名不能为空！"), true});
        return;
    }
    if (password.isEmpty()) {
        emit Ended({TPlayOutcome::NoPassword, QStringLiteral("密码不能为空！"), true});
        return;
    }
    FLoginRunning = true;
    // If the sequence is destroyed before the reply arrives, the QPointer is null and the outcome
    // is dropped.
    FLogin(account, password, [self = QPointer<TPlaySequence>(this)](const TLoginOutcome &login) {
        if (self)
            self->OnLogin(login);
    });
}

void TPlaySequence::OnLogin(const TLoginOutcome &login)
{
    // Cleared before the switch, so every outcome, including failure, allows the next press.
    FLoginRunning = false;
    switch (login.Step) {
    case TLoginOutcome::Verified:
        if (!FState.Login.UserId.isEmpty()) {
            StartLoggedIn();
            return;
        }
        break; // a reply that claims a login without leaving an id starts nothing
    case TLoginOutcome::RealNameWeb: {
        // Logged out before the player is asked: the question must not leave a start possible.
        FState.Login.UserId.clear();
        FState.Login.SmallId.clear();
        TPlayOutcome out{TPlayOutcome::RealNameWeb};
        out.RealUrl = login.RealUrl;
        emit Ended(out);
        return;
    }
    case TLoginOutcome::RealNameDialog:
        emit Ended({TPlayOutcome::RealNameDialog});
        return;
    case TLoginOutcome::NoUserId:
        Trace(QStringLiteral("登录应答没有用户编号"));
        break;
    case TLoginOutcome::Failed:
    case TLoginOutcome::VerifiedWithoutExt:
        break;
    }
    emit Ended({TPlayOutcome::LoginFailed});
}

void TPlaySequence::StartLoggedIn()
{
    Trace(QStringLiteral("已登录，继续启动游戏"));
    emit GameStartContinued();
    // Without a start function the outcome is StartFailed with no message.
    emit Ended(FStart ? FStart() : TPlayOutcome{TPlayOutcome::StartFailed});
}

} // namespace vantor
