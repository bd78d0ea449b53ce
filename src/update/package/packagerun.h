#pragma once
// TDownManager: the package run as seen from the GUI thread. It starts the worker (TDownLoads) on
// a thread of its own, holds the progress the worker publishes and frees the worker at the end.
// Showing the progress is the window layer's business: it polls Snapshot() (every 30 ms), moves
// the state from 5 to 6 once it has shown the end, and then calls FreeWorker().
#include "update/package/packagestate.h"
#include "update/package/packageworker.h"

#include <QObject>
#include <QThread>

#include <memory>

namespace vantor {

class TDownManager : public QObject {
    Q_OBJECT
public:
    // The run starts in state 1 with no current package and an empty status text.
    explicit TDownManager(QObject *parent = nullptr);
    // Stops a worker that still runs (its transfer is aborted, its unpack ends at the next block)
    // and waits for its thread.
    ~TDownManager() override;

    // Starts the worker unless one exists (then false and nothing changes). The state is never
    // reset: after the run has ended a new worker finds nothing to do.
    bool OpenDown(const TDownContext &context, bool Repair = false);
    bool HasWorker() const { return worker_ != nullptr; }

    TUpgradeSnapshot Snapshot() const { return progress_.Snapshot(); }
    // What the worker publishes (it writes, everybody else reads; tests may write).
    TUpgradeProgress &Progress() { return progress_; }
    int UpgradeState() const { return progress_.State(); }
    void SetUpgradeState(int state) { progress_.SetState(state); }

    // Ends the worker's thread and frees the worker, waiting for both.
    void FreeWorker();

signals:
    // The worker's steps have ended (state 5); delivered on the manager's thread.
    void WorkerDone();

private:
    TUpgradeProgress progress_;
    std::unique_ptr<QThread> thread_;
    TDownLoads *worker_ = nullptr; // lives on thread_, deleted there when it ends
};

} // namespace vantor
