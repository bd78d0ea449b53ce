/*
 * Runs the package worker from the GUI thread. Run creates a thread, moves a TDownLoads onto it,
 * routes its signals back through queued connections and queues Execute there. OnWorkerDone or
 * StopWork end that thread through FreeWorker. FFirstResult keeps the outcome, so a later Run
 * replays it instead of starting a second worker.
 */
#include "update/package/packagerun.h"

#include "base/trace.h"
#include "update/package/packageworker.h"

namespace vantor {

TDownManager::TDownManager(const TDownContext &context, bool Repair, QObject *parent)
    : TLongWork(parent), FContext(context), FRepair(Repair)
{
    qRegisterMetaType<TPackageState>();
}

TDownManager::~TDownManager()
{
    // Stopping before FreeWorker lets FreeWorker's wait return: the transfer is aborted and a
    // running unpack ends at its next block, instead of waiting for the package to complete.
    if (FWorker)
        FWorker->Stop();
    FreeWorker();
}

void TDownManager::ReportState(const TPackageState &state)
{
    // The worker publishes its whole state after every change, often unchanged; equal states are
    // dropped so PackageStateChanged fires only on a real difference.
    if (state == FPackageState)
        return;
    FPackageState = state;
    emit PackageStateChanged(state);
}

void TDownManager::ReportFailure(const QString &fileName, const QString &why)
{
    FFailures << QStringLiteral("%1: %2").arg(fileName, why);
}

void TDownManager::Run()
{
    // A stopped run has already set FFirstResult to Aborted, so a Start after a stop finishes as
    // aborted again.
    if (FRanOnce) {
        FinishLater(FFirstResult);
        return;
    }
    FRanOnce = true;
    Trace(QStringLiteral("开始更新客户端 %1").arg(FContext.ClientPath));
    FThread = std::make_unique<QThread>();
    FThread->setObjectName(QStringLiteral("package-worker"));
    FWorker = new TDownLoads(FContext, FRepair);
    FWorker->moveToThread(FThread.get());
    // Each report is a queued call: the worker never touches this object from its thread.
    connect(FWorker, &TDownLoads::StatusChanged, this, &TDownManager::ReportStatus, Qt::QueuedConnection);
    connect(FWorker, &TDownLoads::StateChanged, this, &TDownManager::ReportState, Qt::QueuedConnection);
    connect(FWorker, &TDownLoads::CountsChanged, this, &TDownManager::ReportCounts, Qt::QueuedConnection);
    connect(FWorker, &TDownLoads::PackageFailed, this, &TDownManager::ReportFailure, Qt::QueuedConnection);
    connect(FWorker, &TDownLoads::Done, this, &TDownManager::OnWorkerDone, Qt::QueuedConnection);
    // The worker, its network manager and its jobs end on their own thread.
    connect(FThread.get(), &QThread::finished, FWorker, &QObject::deleteLater);
    FThread->start();
    // Execute is queued so it runs on the worker's thread once its event loop is going; that is
    // where it creates its network manager.
    QMetaObject::invokeMethod(FWorker, &TDownLoads::Execute, Qt::QueuedConnection);
}

void TDownManager::StopWork()
{
    if (FWorker) {
        // Disconnecting first means Done and the reports the worker emits from now on no longer
        // reach this object, so OnWorkerDone cannot finish the work a second time.
        FWorker->disconnect(this);
        FWorker->Stop();
    }
    FreeWorker();
    FFirstResult = TWorkResult{TWorkState::Aborted, QStringLiteral("stopped")};
}

void TDownManager::OnWorkerDone()
{
    // A Done that arrives after the work has stopped is ignored.
    if (!IsRunning())
        return;
    FreeWorker();
    // With two failed packages, the reason reads "mod_vesk.zip: x; mod_vesk_patch.zip: y", in the
    // order ReportFailure received them.
    FFirstResult = FFailures.isEmpty() ? TWorkResult::Success() : TWorkResult::Failure(FFailures.join(QStringLiteral("; ")));
    Finish(FFirstResult);
}

void TDownManager::FreeWorker()
{
    if (!FThread)
        return;
    FThread->quit();
    // This blocks the GUI thread until the worker's event loop returns, which can include the rest
    // of a running unpack step.
    FThread->wait();
    FThread.reset();
    // Only the pointer is cleared: the worker was deleted on its own thread through the
    // deleteLater tied to QThread::finished.
    FWorker = nullptr;
}

} // namespace vantor
