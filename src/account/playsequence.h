#pragma once
// What the start button sets going: a login with the typed texts when the player is not logged in,
// the routing of an unverified account to real-name verification, and the game start for a logged-in
// one. Nothing here shows anything: every press ends in one outcome, which the main window shows.
#include "account/login.h"
#include "base/values.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vantor {

struct TPlayOutcome {
    enum TKind {
        NoAccount,      // the account edit is empty: Message in a box
        NoPassword,     // the password edit is empty: Message in a box
        LoginRunning,   // a login is on its way already: nothing more
        LoginFailed,    // the service refused (its notice has been shown) or logged in without starting
        RealNameWeb,    // verification on the service's page at RealUrl; the player is logged out again
        RealNameDialog, // verification in the launcher's dialog
        StartFailed,    // the game did not start: Message, in a box when MessageBox, else the status line
        Started,        // the client runs (ProcessId): the launcher's work is done
    };
    TKind Kind = LoginFailed;
    QString Message;
    bool MessageBox = false;
    QString RealUrl;
    qint64 ProcessId = 0;

    bool operator==(const TPlayOutcome &) const = default;
};

class TPlaySequence : public QObject {
    Q_OBJECT
public:
    // One login with the typed texts; `done` gets its outcome, later (never from inside the call).
    using TLogin =
        std::function<void(const QString &account, const QString &password, std::function<void(TLoginOutcome)> done)>;
    // The game start for a logged-in player: Started or StartFailed.
    using TGameStart = std::function<TPlayOutcome()>;

    // `state` must outlive the sequence.
    TPlaySequence(TAppState &state, TLogin login, TGameStart start, QObject *parent = nullptr);

    // One press of the start button with the typed texts (untrimmed). Ended follows, from inside the
    // call when no login is needed.
    void Play(const QString &account, const QString &password);
    bool LoginRunning() const { return FLoginRunning; }

signals:
    // Logged in: the start goes on past the login.
    void GameStartContinued();
    void Ended(const vantor::TPlayOutcome &outcome);

private:
    void OnLogin(const TLoginOutcome &login);
    void StartLoggedIn();

    TAppState &FState;
    TLogin FLogin;
    TGameStart FStart;
    bool FLoginRunning = false;
};

} // namespace vantor

Q_DECLARE_METATYPE(vantor::TPlayOutcome)
