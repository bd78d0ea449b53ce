#include "base/longwork.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace vantor {

TLongWork::TLongWork(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<TWorkResult>();
}

TLongWork::~TLongWork() = default;

void TLongWork::Start()
{
    if (FState == TWorkState::Running)
        return;
    ++FRun;
    FState = TWorkState::Running;
    FResult = {TWorkState::Running, {}};
    FDone = 0;
    FTotal = -1;
    Run();
}

void TLongWork::Abort(const QString &reason)
{
    if (FState != TWorkState::Running)
        return;
    StopWork();
    // StopWork may have let the work end on its own; the first end is the one reported.
    Finish({TWorkState::Aborted, reason});
}

void TLongWork::SetProgress(qint64 done, qint64 total)
{
    if (done == FDone && total == FTotal)
        return;
    FDone = done;
    FTotal = total;
    emit ProgressChanged(done, total);
}

void TLongWork::SetStatusText(const QString &text)
{
    if (text == FStatusText)
        return;
    FStatusText = text;
    emit StatusChanged(text);
}

void TLongWork::Finish(const TWorkResult &result)
{
    if (FState != TWorkState::Running)
        return;
    FResult = result;
    // A result must say how the work ended; a stray Idle or Running counts as a failure.
    if (FResult.State == TWorkState::Idle || FResult.State == TWorkState::Running)
        FResult.State = TWorkState::Failed;
    FState = FResult.State;
    emit Finished(FResult);
}

void TLongWork::FinishLater(const TWorkResult &result)
{
    const quint64 run = FRun;
    QMetaObject::invokeMethod(
        this,
        [this, run, result] {
            if (run == FRun)
                Finish(result);
        },
        Qt::QueuedConnection);
}

TFunctionWork::TFunctionWork(TRun run, QObject *parent) : TLongWork(parent), FRun(std::move(run)) {}

TFunctionWork::~TFunctionWork() = default;

std::unique_ptr<TLongWork> TFunctionWork::Call(std::function<void()> call)
{
    return std::make_unique<TFunctionWork>([call = std::move(call)](TDone done) {
        if (call)
            call();
        done(TWorkResult::Success());
    });
}

void TFunctionWork::Run()
{
    const quint64 run = ++FRuns;
    if (!FRun) {
        FinishLater(TWorkResult::Success());
        return;
    }
    // The callback may outlive the work (a download's end arriving after its step was dropped).
    FRun([work = QPointer<TFunctionWork>(this), run](const TWorkResult &result) {
        if (work && work->FRuns == run && work->IsRunning())
            work->FinishLater(result);
    });
}

TWorkSequence::TWorkSequence(std::vector<TStep> steps, QObject *parent)
    : TLongWork(parent), FSteps(std::move(steps))
{
}

TWorkSequence::~TWorkSequence()
{
    // A step still running is dropped without its end reaching us.
    if (FCurrent)
        FCurrent->disconnect(this);
}

void TWorkSequence::Run()
{
    const int from = std::exchange(FResumeAt, 0);
    FStepResults.resize(static_cast<size_t>(from));
    FIndex = from - 1;
    SetProgress(from, static_cast<qint64>(FSteps.size()));
    Next();
}

bool TWorkSequence::Resume()
{
    if (IsRunning() || FIndex < 0 || FIndex >= static_cast<int>(FSteps.size()) || State() == TWorkState::Succeeded)
        return false;
    FResumeAt = FIndex;
    Start();
    return true;
}

void TWorkSequence::StopWork()
{
    if (!FCurrent)
        return;
    std::unique_ptr<TLongWork> step = std::move(FCurrent);
    step->disconnect(this);
    step->Abort();
    step.release()->deleteLater();
}

void TWorkSequence::Next()
{
    ++FIndex;
    if (FIndex >= static_cast<int>(FSteps.size())) {
        FinishLater(TWorkResult::Success());
        return;
    }
    const TStep &step = FSteps[static_cast<size_t>(FIndex)];
    SetStatusText(step.Name);
    emit StepStarted(FIndex, step.Name);
    FCurrent = step.Make ? step.Make() : nullptr;
    if (!FCurrent) {
        // Nothing to run: reported from the event loop like any other end.
        const int index = FIndex;
        QMetaObject::invokeMethod(
            this,
            [this, index] {
                if (IsRunning() && index == FIndex)
                    OnStepFinished(TWorkResult::Failure(QStringLiteral("step could not be made")));
            },
            Qt::QueuedConnection);
        return;
    }
    connect(FCurrent.get(), &TLongWork::Finished, this, &TWorkSequence::OnStepFinished);
    FCurrent->Start();
}

void TWorkSequence::OnStepFinished(const TWorkResult &result)
{
    // The step is inside its own Finished emission: it is deleted from the event loop.
    if (FCurrent) {
        FCurrent->disconnect(this);
        FCurrent.release()->deleteLater();
    }
    FStepResults.push_back(result);
    emit StepFinished(FIndex, result);
    if (!IsRunning())
        return; // a receiver of StepFinished aborted the sequence
    SetProgress(FIndex + 1, static_cast<qint64>(FSteps.size()));
    const bool mayFail = FSteps[static_cast<size_t>(FIndex)].MayFail;
    if (!result.Ok() && !(mayFail && result.State == TWorkState::Failed)) {
        Finish(result);
        return;
    }
    Next();
}

} // namespace vantor
