#pragma once
// The one shape of long work (a download, a package run, an update flow, a start-up step): a state,
// 64-bit progress, a status text, abort, and one Finished signal carrying the result and its reason.
//
// Contract for every kind of work built on it:
// - Start() begins the work; Finished is emitted exactly once per start, never from inside Start()
//   itself (a work that is done at once finishes from the event loop), so a caller may connect
//   after starting.
// - Abort() ends running work at once: Finished is emitted from inside Abort() with the state
//   Aborted and the reason given. Aborting work that is not running does nothing.
// - Progress is in the work's own unit (bytes, files, entries); Total() is -1 while unknown.
// - The object lives on the thread that owns it: signals are emitted there. Work done on another
//   thread reports through the owner (queued calls), never by touching the object from there.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vantor {

enum class TWorkState { Idle, Running, Succeeded, Failed, Aborted };

struct TWorkResult {
    TWorkState State = TWorkState::Idle;
    QString Reason; // why it failed or was aborted; empty on success

    bool Ok() const { return State == TWorkState::Succeeded; }
    static TWorkResult Success() { return {TWorkState::Succeeded, {}}; }
    static TWorkResult Failure(const QString &reason) { return {TWorkState::Failed, reason}; }
};

class TLongWork : public QObject {
    Q_OBJECT
public:
    explicit TLongWork(QObject *parent = nullptr);
    ~TLongWork() override;

    // Begins the work. Starting work that is running does nothing; finished work starts afresh.
    void Start();
    void Abort(const QString &reason = QStringLiteral("aborted"));

    TWorkState State() const { return FState; }
    bool IsRunning() const { return FState == TWorkState::Running; }
    const TWorkResult &Result() const { return FResult; }
    qint64 Done() const { return FDone; }
    qint64 Total() const { return FTotal; }
    const QString &StatusText() const { return FStatusText; }

signals:
    void ProgressChanged(qint64 done, qint64 total);
    void StatusChanged(const QString &text);
    void Finished(const vantor::TWorkResult &result);

protected:
    // The work itself: called by Start() in the Running state. It ends through Finish() or
    // FinishLater(), now or later.
    virtual void Run() = 0;
    // Stops what Run() set going (requests, timers, threads); Finish() is not to be called from
    // here: Abort() finishes the work itself once this returns.
    virtual void StopWork() {}

    void SetProgress(qint64 done, qint64 total);
    void SetStatusText(const QString &text);
    // Ends the run and emits Finished, once; a later call, or one after an abort, is ignored.
    void Finish(const TWorkResult &result);
    // The same from the event loop, for work that can end inside Run().
    void FinishLater(const TWorkResult &result);

private:
    TWorkState FState = TWorkState::Idle;
    TWorkResult FResult;
    qint64 FDone = 0;
    qint64 FTotal = -1;
    QString FStatusText;
    quint64 FRun = 0; // counts starts, so a late FinishLater of an earlier run is dropped
};

// Work given as a function, for a step that is one call or that ends through a callback: `run`
// starts it and hands `done` the result once it is over, from inside `run` or later. Only the first
// `done` of a run counts; one from a run that was aborted or restarted is dropped.
class TFunctionWork : public TLongWork {
    Q_OBJECT
public:
    using TDone = std::function<void(const TWorkResult &result)>;
    using TRun = std::function<void(TDone done)>;

    explicit TFunctionWork(TRun run, QObject *parent = nullptr);
    ~TFunctionWork() override;

    // Work that is the one call `call`, succeeded once it returns.
    static std::unique_ptr<TLongWork> Call(std::function<void()> call);

protected:
    void Run() override;

private:
    TRun FRun;
    quint64 FRuns = 0;
};

// Work made of steps run one after the other. A step that fails ends the sequence with its result
// unless the step is marked as one that may fail, in which case the next step runs. Aborting the
// sequence aborts the step that runs. Steps are made when their turn comes, so a step can use what
// the earlier ones produced.
class TWorkSequence : public TLongWork {
    Q_OBJECT
public:
    struct TStep {
        QString Name;
        std::function<std::unique_ptr<TLongWork>()> Make;
        bool MayFail = false;
    };

    explicit TWorkSequence(std::vector<TStep> steps, QObject *parent = nullptr);
    ~TWorkSequence() override;

    // Starts again at the step that ended the sequence (one that failed or was aborted), keeping
    // the results of the steps before it. False, and nothing starts, when the sequence runs, has
    // not run, or ran to its end.
    bool Resume();

    // The step that runs, or the one that ended the sequence; -1 before the first.
    int CurrentIndex() const { return FIndex; }
    const std::vector<TStep> &Steps() const { return FSteps; }
    // Each step's result once it has ended, in order.
    const std::vector<TWorkResult> &StepResults() const { return FStepResults; }

signals:
    void StepStarted(int index, const QString &name);
    void StepFinished(int index, const vantor::TWorkResult &result);

protected:
    void Run() override;
    void StopWork() override;

private:
    void Next();
    void OnStepFinished(const TWorkResult &result);

    std::vector<TStep> FSteps;
    std::vector<TWorkResult> FStepResults;
    std::unique_ptr<TLongWork> FCurrent;
    int FIndex = -1;
    int FResumeAt = 0;
};

} // namespace vantor

Q_DECLARE_METATYPE(vantor::TWorkResult)
