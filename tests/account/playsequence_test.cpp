// The start button's sequence: the checks of the typed texts, one login at a time, the routing of
// each login answer, and the game start for a logged-in player.
#include "account/playsequence.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

using namespace vantor;

namespace {

// One press of the start button: the state before it, the texts typed, the fake service's login
// answer, and what the press must leave behind; login and idAfterLogin only matter when a login is
// asked for.
struct TPlayCase {
    const char *name;
    const char *userId; // logged in before the press
    const char *account;
    const char *password;
    std::optional<TLoginOutcome::TStep> login; // the service's answer; none: no login is asked for
    const char *idAfterLogin;                  // what the answer left in UserId
    TPlayOutcome expected;
    // gameStartAsked: whether the game-start callback must run exactly once (true) or never
    // (false).
    bool gameStartAsked;
    // UserId once the press has ended; the fake start clears it, so every case that starts expects
    // "".
    const char *userIdAfter;
};

// Builds an expected outcome: the third field picks a message box over the status line, the fourth
// is the real-name address and the fifth the started game's process id. The defaults give a bare
// outcome of the kind, as the LoginFailed cases use.
TPlayOutcome Out(TPlayOutcome::TKind kind, const char *message = "", bool box = false, const char *url = "",
                 qint64 pid = 0)
{
    return {kind, QString::fromUtf8(message), box, QString::fromUtf8(url), pid};
}

// Every successful start is expected to end in exactly this value, process id 4242 included, since
// the fake start returns it unchanged.
const TPlayOutcome kStarted = Out(TPlayOutcome::Started, "", false, "", 4242);

class PlaySequenceTest : public ::testing::TestWithParam<TPlayCase> {};

TEST_P(PlaySequenceTest, EachPressEndsInOneOutcome)
{
    const TPlayCase &c = GetParam();
    TAppState state;
    state.Login.UserId = QString::fromUtf8(c.userId);
    state.Login.SmallId = QStringLiteral("small");
    std::optional<QString> askedFor;
    int starts = 0;
    // The fake login answers at once, inside Play, so every case ends before Play returns; it is
    // only reached in cases that carry an answer, as the askedFor check confirms.
    TPlaySequence play(
        state,
        [&](const QString &account, const QString &password, std::function<void(TLoginOutcome)> done) {
            askedFor = account + QLatin1Char('/') + password;
            TLoginOutcome answer;
            answer.Step = *c.login;
            answer.RealUrl = QStringLiteral("https://real.example/verify");
            // The id is written before the answer is delivered because the sequence reads UserId
            // while routing the answer: a Verified answer with no id ends in LoginFailed.
            state.Login.UserId = QString::fromUtf8(c.idAfterLogin);
            done(answer);
        },
        [&] {
            ++starts;
            state.Login.UserId.clear(); // as the real start does once env.json is written
            return kStarted;
        });
    QList<TPlayOutcome> ended;
    // Ended is collected rather than waited for, since both fake callbacks are synchronous;
    // exactly one emission per press is required.
    QObject::connect(&play, &TPlaySequence::Ended, [&](const TPlayOutcome &o) { ended << o; });

    play.Play(QString::fromUtf8(c.account), QString::fromUtf8(c.password));

    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first().Kind, c.expected.Kind);
    // Kind is compared on its own first so that a mismatch still reports the kinds when the whole
    // outcomes differ.
    EXPECT_EQ(ended.first(), c.expected);
    EXPECT_EQ(askedFor.has_value(), c.login.has_value());
    if (askedFor)
        EXPECT_EQ(*askedFor, QString::fromUtf8(c.account) + QLatin1Char('/') + QString::fromUtf8(c.password));
    EXPECT_EQ(starts, c.gameStartAsked ? 1 : 0);
    EXPECT_EQ(state.Login.UserId, QString::fromUtf8(c.userIdAfter));
    EXPECT_FALSE(play.LoginRunning());
    // When no one was logged in, the typed account is stored as DefaultAccount even if the press
    // ends in an error, e.g. "" for EmptyAccount.
    if (QString::fromUtf8(c.userId).isEmpty())
        EXPECT_EQ(state.Login.DefaultAccount, QString::fromUtf8(c.account)) << "the typed account is remembered";
}

// VerifiedWithoutExt and RealNameDialog keep the id, so the next press starts at once as in the
// first case. RealNameWeb clears the id and passes on the answer's RealUrl. Failed, NoUserId and
// Verified with no id end in LoginFailed without a start.
const TPlayCase kCases[] = {
    {"LoggedInStartsAtOnce", "u1", "", "", std::nullopt, "", kStarted, true, ""},
    {"EmptyAccount", "", "", "pw", std::nullopt, "", Out(TPlayOutcome::NoAccount, "用户名不能为空！", true), false, ""},
    {"EmptyPassword", "", "玩家", "", std::nullopt, "", Out(TPlayOutcome::NoPassword, "密码不能为空！", true), false,
     ""},
    {"UntrimmedTextsLogIn", "", " 玩家 ", " pw ", TLoginOutcome::Verified, "u2", kStarted, true, ""},
    {"VerifiedWithoutIdStartsNothing", "", "a", "p", TLoginOutcome::Verified, "", Out(TPlayOutcome::LoginFailed),
     false, ""},
    {"Refused", "", "a", "p", TLoginOutcome::Failed, "", Out(TPlayOutcome::LoginFailed), false, ""},
    {"NoUserId", "", "a", "p", TLoginOutcome::NoUserId, "", Out(TPlayOutcome::LoginFailed), false, ""},
    {"VerifiedWithoutExtWaitsForTheNextPress", "", "a", "p", TLoginOutcome::VerifiedWithoutExt, "u3",
     Out(TPlayOutcome::LoginFailed), false, "u3"},
    {"RealNameOnThePageLogsOut", "", "a", "p", TLoginOutcome::RealNameWeb, "u4",
     Out(TPlayOutcome::RealNameWeb, "", false, "https://real.example/verify"), false, ""},
    {"RealNameInTheDialogStaysLoggedIn", "", "a", "p", TLoginOutcome::RealNameDialog, "u5",
     Out(TPlayOutcome::RealNameDialog), false, "u5"},
};

// Each case's name becomes the test name, so names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlaySequenceTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlaySequence, OneLoginAtATimeAndAFailedStartSaysWhy)
{
    TAppState state;
    // pending keeps the completion, so the test decides when the service answers.
    std::function<void(TLoginOutcome)> pending;
    int logins = 0;
    TPlaySequence play(
        state,
        [&](const QString &, const QString &, std::function<void(TLoginOutcome)> done) {
            ++logins;
            pending = std::move(done);
        },
        [] { return TPlayOutcome{TPlayOutcome::StartFailed, QStringLiteral("客户端文件不存在"), false}; });
    QList<TPlayOutcome> ended;
    QObject::connect(&play, &TPlaySequence::Ended, [&](const TPlayOutcome &o) { ended << o; });

    play.Play(QStringLiteral("a"), QStringLiteral("p"));
    EXPECT_TRUE(play.LoginRunning());
    EXPECT_TRUE(ended.isEmpty()) << "nothing ends before the service answers";
    // A second press while the first login is pending ends at once in LoginRunning and does not
    // ask the service again.
    play.Play(QStringLiteral("a"), QStringLiteral("p"));
    EXPECT_EQ(logins, 1);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.last().Kind, TPlayOutcome::LoginRunning);

    state.Login.UserId = QStringLiteral("u");
    TLoginOutcome verified;
    verified.Step = TLoginOutcome::Verified;
    // The late answer is routed normally: Verified with an id set calls the start, and its
    // StartFailed outcome, message included, reaches Ended.
    pending(verified);
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended.last().Kind, TPlayOutcome::StartFailed);
    EXPECT_EQ(ended.last().Message, QStringLiteral("客户端文件不存在"));
    EXPECT_FALSE(play.LoginRunning());
}

TEST(PlaySequence, AnAnswerAfterTheSequenceWentIsDropped)
{
    TAppState state;
    std::function<void(TLoginOutcome)> pending;
    auto play = std::make_unique<TPlaySequence>(
        state, [&](const QString &, const QString &, std::function<void(TLoginOutcome)> done) { pending = done; },
        [] { return TPlayOutcome{TPlayOutcome::Started}; });
    play->Play(QStringLiteral("a"), QStringLiteral("p"));
    // The sequence is destroyed while its login is pending; the kept copy of the completion is
    // then invoked and must not reach the freed sequence.
    play.reset();
    pending(TLoginOutcome{TLoginOutcome::Verified, {}}); // no crash, nothing started
}

} // namespace
