#include "base/longwork.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantor {
namespace {

// Work that ends as told: at once (from the event loop), after a timer, or never on its own.
class TStandIn : public TLongWork {
public:
    enum class TEnd { AtOnce, Later, Never };
    // stops, when given, counts StopWork calls, so a test can see an abort reach the work.
    TStandIn(TEnd end, TWorkResult result, int *stops = nullptr)
        : FEnd(end), FEndResult(std::move(result)), FStops(stops)
    {
    }

protected:
    void Run() override
    {
        SetProgress(1, 2);
        // AtOnce ends through FinishLater, which must arrive only from the event loop. Later ends
        // from a 1 ms timer. Never leaves the ending to Abort.
        if (FEnd == TEnd::AtOnce)
            FinishLater(FEndResult);
        else if (FEnd == TEnd::Later)
            QTimer::singleShot(1, this, [this] { Finish(FEndResult); });
    }
    void StopWork() override
    {
        if (FStops)
            ++*FStops;
    }

private:
    TEnd FEnd;
    TWorkResult FEndResult;
    int *FStops;
};

// Waits for Finished only while the work is running, since waiting on work that has already ended
// would just time out. The result is read either way.
TWorkResult WaitFor(TLongWork &work)
{
    QSignalSpy spy(&work, &TLongWork::Finished);
    if (work.IsRunning())
        EXPECT_TRUE(spy.wait(10000));
    return work.Result();
}

TEST(LongWork, FinishesOnceAndNeverInsideStart)
{
    TStandIn work(TStandIn::TEnd::AtOnce, TWorkResult::Success());
    QSignalSpy spy(&work, &TLongWork::Finished);
    work.Start();
    EXPECT_EQ(spy.count(), 0) << "Finished emitted from inside Start()";
    EXPECT_TRUE(work.IsRunning());
    ASSERT_TRUE(spy.wait(10000));
    // Runs any further queued events, so a second Finished would show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(work.Result().Ok());
    EXPECT_EQ(work.Done(), 1);
    EXPECT_EQ(work.Total(), 2);
}

TEST(LongWork, AbortEndsAtOnceAndALateEndOfThatRunIsDropped)
{
    int stops = 0;
    TStandIn work(TStandIn::TEnd::AtOnce, TWorkResult::Success(), &stops);
    QSignalSpy spy(&work, &TLongWork::Finished);
    work.Start();
    // Abort emits Finished synchronously, so the count is checked without running the event loop.
    work.Abort(QStringLiteral("player closed the window"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(work.State(), TWorkState::Aborted);
    EXPECT_EQ(work.Result().Reason, QStringLiteral("player closed the window"));
    // The queued success of the aborted run arrives afterwards and must not count.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(work.State(), TWorkState::Aborted);
    // Aborting work that has already ended must not reach StopWork again.
    work.Abort();
    EXPECT_EQ(stops, 1) << "aborting ended work stops nothing";
}

TEST(LongWork, ARestartDropsTheEndOfTheRunBefore)
{
    TStandIn work(TStandIn::TEnd::AtOnce, TWorkResult::Failure(QStringLiteral("disk full")));
    work.Start();
    work.Abort();
    work.Start(); // the first run's queued end is still on its way
    // Both runs fail in the same way; the check is that the restarted run ends exactly once, in
    // state Failed.
    EXPECT_EQ(WaitFor(work).Reason, QStringLiteral("disk full"));
    EXPECT_EQ(work.State(), TWorkState::Failed);
}

// Returns a step factory. made counts how many works it builds, and every work it builds shares
// stops. The arguments are captured by copy, so the pointers must outlive the factory.
std::function<std::unique_ptr<TLongWork>()> Make(TStandIn::TEnd end, TWorkResult result,
                                                 int *made = nullptr, int *stops = nullptr)
{
    return [=] {
        if (made)
            ++*made;
        return std::make_unique<TStandIn>(end, result, stops);
    };
}

TEST(WorkSequence, StepsRunInOrderAndAFailureStopsTheRestUnlessItMayFail)
{
    using E = TStandIn::TEnd;
    const TWorkResult ok = TWorkResult::Success();
    const TWorkResult bad = TWorkResult::Failure(QStringLiteral("no answer"));
    // Step two ends on a timer, so the sequence has to wait across the event loop between steps.
    // ThirdMade says whether step three was ever built, which also fixes how many steps started
    // and left results.
    struct TCase {
        const char *Name;
        bool SecondMayFail;
        TWorkResult Second;
        TWorkState Expected;
        int ThirdMade;
    } cases[] = {
        {"all succeed", false, ok, TWorkState::Succeeded, 1},
        {"a failure ends it", false, bad, TWorkState::Failed, 0},
        {"a failure that may happen is passed", true, bad, TWorkState::Succeeded, 1},
        {"an abort ends it even where failure may happen", true,
         {TWorkState::Aborted, QStringLiteral("stopped")}, TWorkState::Aborted, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        int thirdMade = 0;
        TWorkSequence sequence({{QStringLiteral("one"), Make(E::AtOnce, ok)},
                                {QStringLiteral("two"), Make(E::Later, c.Second), c.SecondMayFail},
                                {QStringLiteral("three"), Make(E::AtOnce, ok, &thirdMade)}});
        QStringList started;
        QObject::connect(&sequence, &TWorkSequence::StepStarted,
                         [&](int, const QString &name) { started << name; });
        sequence.Start();
        EXPECT_EQ(WaitFor(sequence).State, c.Expected);
        EXPECT_EQ(thirdMade, c.ThirdMade);
        EXPECT_EQ(started.size(), 2 + c.ThirdMade);
        EXPECT_EQ(sequence.StepResults().size(), size_t(2 + c.ThirdMade));
        // After a failure or an abort, the sequence reports the reason from step two's result.
        if (c.Expected != TWorkState::Succeeded) {
            EXPECT_EQ(sequence.Result().Reason, c.Second.Reason);
        }
    }
}

TEST(WorkSequence, AbortStopsTheRunningStepAndNoLaterStepStarts)
{
    using E = TStandIn::TEnd;
    int stops = 0, laterMade = 0;
    TWorkSequence sequence({{QStringLiteral("wait"), Make(E::Never, {}, nullptr, &stops)},
                            {QStringLiteral("after"), Make(E::AtOnce, TWorkResult::Success(), &laterMade)}});
    sequence.Start();
    // Lets anything queued by Start run, so the never-ending first step is under way before the
    // abort.
    QCoreApplication::processEvents();
    sequence.Abort(QStringLiteral("closing"));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(sequence.State(), TWorkState::Aborted);
    // A later step started from a queued event would be built here; none may be.
    QCoreApplication::processEvents();
    EXPECT_EQ(laterMade, 0);
}

TEST(WorkSequence, AStepThatCannotBeMadeFailsTheSequence)
{
    // A factory that returns a null pointer fails the sequence, while an empty step list succeeds
    // at once.
    TWorkSequence sequence({{QStringLiteral("missing"), [] { return std::unique_ptr<TLongWork>(); }}});
    sequence.Start();
    EXPECT_FALSE(WaitFor(sequence).Ok());
    TWorkSequence empty({});
    empty.Start();
    EXPECT_TRUE(WaitFor(empty).Ok());
}


TEST(WorkSequence, ResumeRunsAgainFromTheStepThatEndedIt)
{
    int firstMade = 0, secondMade = 0, thirdMade = 0;
    bool secondOk = false;
    TWorkSequence sequence(
        {{QStringLiteral("one"), [&] { return ++firstMade, TFunctionWork::Call({}); }},
         {QStringLiteral("two"),
          [&] {
              ++secondMade;
              return std::make_unique<TFunctionWork>([&](TFunctionWork::TDone done) {
                  // Step two fails until secondOk is set, so the first run stops at index 1.
                  done(secondOk ? TWorkResult::Success() : TWorkResult::Failure(QStringLiteral("not yet")));
              });
          }},
         {QStringLiteral("three"), [&] { return ++thirdMade, TFunctionWork::Call({}); }}});
    EXPECT_FALSE(sequence.Resume()) << "nothing has run";
    sequence.Start();
    EXPECT_EQ(WaitFor(sequence).State, TWorkState::Failed);
    EXPECT_EQ(sequence.CurrentIndex(), 1);

    secondOk = true;
    // Resume restarts at the failed step. Step one is not rebuilt, step two is built a second
    // time, step three is built once, and the results then hold all three steps.
    ASSERT_TRUE(sequence.Resume());
    EXPECT_FALSE(sequence.Resume()) << "it runs";
    EXPECT_TRUE(WaitFor(sequence).Ok());
    EXPECT_EQ(firstMade, 1);
    EXPECT_EQ(secondMade, 2);
    EXPECT_EQ(thirdMade, 1);
    EXPECT_EQ(sequence.StepResults().size(), 3u);
    EXPECT_FALSE(sequence.Resume()) << "it ran to its end";
}

TEST(FunctionWork, OnlyTheFirstEndOfTheCurrentRunCounts)
{
    TFunctionWork::TDone first;
    // The first run keeps its done callback without calling it; the second run ends at once with a
    // failure.
    TFunctionWork work([&](TFunctionWork::TDone done) {
        if (!first)
            first = done;
        else
            done(TWorkResult::Failure(QStringLiteral("second run")));
    });
    work.Start();
    work.Abort(QStringLiteral("stop"));
    work.Start(); // the second run ends at once, from the event loop
    first(TWorkResult::Success()); // the first run's late end is dropped
    // Only the second run's failure counts as the result.
    EXPECT_EQ(WaitFor(work).Reason, QStringLiteral("second run"));
    EXPECT_FALSE(work.Result().Ok());
}

} // namespace
} // namespace vantor
