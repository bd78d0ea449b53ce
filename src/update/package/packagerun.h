#pragma once
// TDownManager: the package run as one long work on the GUI thread. Start() sets the worker
// (TDownLoads) going on a thread of its own; what the worker reports arrives here through queued
// calls and leaves as the work's status text, progress (bytes while downloading, percent while
// unpacking, of the current package) and PackageStateChanged. Finished follows once the worker's
// steps have ended: a success when every queued package is in place, otherwise a failure whose
// reason lists the packages that are not ("<file name>: <why>", "; " between them).
//
// One run per process: once the run has ended, a later Start() does nothing but finish again
// with the first run's result (the repair button after the run).
#include "base/longwork.h"
#include "update/package/downloadfile.h"
#include "update/package/packagestate.h"

#include <QStringList>
#include <QThread>

#include <memory>

namespace vantor {

class TDownLoads;

class TDownManager : public TLongWork {
    Q_OBJECT
public:
    // Repair: take the main package even when Game.exe is there.
    explicit TDownManager(const TDownContext &context, bool Repair = false, QObject *parent = nullptr);
    // Stops a worker that still runs (its transfer is aborted, its unpack ends at the next block)
    // and waits for its thread.
    ~TDownManager() override;

    const TPackageState &PackageState() const { return FPackageState; }
    // The packages the run could not put in place, each "<file name>: <why>", in queue order.
    const QStringList &Failures() const { return FFailures; }
    bool HasWorker() const { return FWorker != nullptr; }

    // What the worker reports, on this object's thread (the worker reaches them through queued
    // calls; a test may call them to show a state).
    void ReportStatus(const QString &text) { SetStatusText(text); }
    void ReportState(const TPackageState &state);
    void ReportCounts(qint64 cur, qint64 max) { SetProgress(cur, max); }
    void ReportFailure(const QString &fileName, const QString &why);

signals:
    void PackageStateChanged(const vantor::TPackageState &state);

protected:
    void Run() override;
    void StopWork() override;

private:
    void OnWorkerDone();
    // Ends the worker's thread and frees the worker, waiting for both.
    void FreeWorker();

    TDownContext FContext;
    bool FRepair;
    bool FRanOnce = false;
    TWorkResult FFirstResult;
    TPackageState FPackageState;
    QStringList FFailures;
    std::unique_ptr<QThread> FThread;
    TDownLoads *FWorker = nullptr; // lives on FThread, deleted there when it ends
};

} // namespace vantor
