#include "update/package/packagerun.h"

#include "base/trace.h"

namespace vantor {

TDownManager::TDownManager(QObject *parent) : QObject(parent)
{
    progress_.SetState(usGetUpgrade);
    progress_.ClearCurrent();
    progress_.SetStatus(QString());
}

TDownManager::~TDownManager()
{
    if (worker_)
        worker_->Stop();
    FreeWorker();
}

bool TDownManager::OpenDown(const TDownContext &context, bool Repair)
{
    if (worker_)
        return false;
    Trace(QStringLiteral("开始更新客户端 %1").arg(context.ClientPath));
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("package-worker"));
    worker_ = new TDownLoads(context, &progress_, Repair);
    worker_->moveToThread(thread_.get());
    connect(worker_, &TDownLoads::Done, this, &TDownManager::WorkerDone, Qt::QueuedConnection);
    // The worker, its network manager and its jobs end on their own thread.
    connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
    QMetaObject::invokeMethod(worker_, &TDownLoads::Execute, Qt::QueuedConnection);
    return true;
}

void TDownManager::FreeWorker()
{
    if (!thread_)
        return;
    thread_->quit();
    thread_->wait();
    thread_.reset();
    worker_ = nullptr;
}

} // namespace vantor
