/*
 * Runs the update walk and the flows built on it. TUpdateManager counts the enabled entries of its
 * type, then Next steps through FEntries by FIndex. For each matching entry it creates a tool,
 * starts its Download and resumes from that tool's Done. TUpdateFlow creates a manager over its
 * context, forwards the manager's signals to the bars and the print callback, and turns the
 * manager's Finished into its own. StopWork on either disconnects the child before dropping it, so
 * no completion of the child arrives afterwards.
 */
#include "update/tools/updatemanager.h"

#include "base/trace.h"
#include "update/tools/updatetool.h"

#include <QMetaObject>

namespace vantor {

// ---- TUpdateManager

TUpdateManager::TUpdateManager(std::vector<TUpdateEntry> entries, TutDownType ADownType, QNetworkAccessManager *nam,
                               QObject *parent)
    : TLongWork(parent), FEntries(std::move(entries)), FNam(nam), FDownType(ADownType)
{
}

TUpdateManager::~TUpdateManager() = default;

void TUpdateManager::Run()
{
    FIndex = 0;
    FWalked = 0;
    // Counts with the same test Next uses to skip entries, so progress reaches the total once
    // every entry has been walked.
    qint64 total = 0;
    for (const TUpdateEntry &e : FEntries)
        if (e.Enable && e.DownType == FDownType)
            ++total;
    SetProgress(0, total);
    // The first entry starts from the event loop, so the caller may connect after Start().
    QMetaObject::invokeMethod(this, &TUpdateManager::Next, Qt::QueuedConnection);
}

void TUpdateManager::StopWork()
{
    // The tool goes without its Done: its fetch is aborted silently when it is deleted.
    if (FActiveItem) {
        // Disconnecting first keeps the Done handler from running for the dropped tool. release
        // gives up ownership, so the unique_ptr does not delete the tool as well; it is freed from
        // the event loop.
        FActiveItem->disconnect(this);
        FActiveItem.release()->deleteLater();
    }
}

TToolMade TUpdateManager::CreateToolFor(TUpdateEntry &item)
{
    // Tool is null in two cases: the kind has no tool, or no temporary file could be made. Only
    // the second sets Reason.
    TToolMade made = TUpdateTool::CreateTool(item, FNam, FServices);
    if (!made.Tool)
        return made;
    TUpdateTool *t = made.Tool.get();
    t->SetHomePath(FHomePath);
    t->SetResourcePath(FResFolder);
    // Begin and End are passed on with the tool's GetSize at the time of the signal. The raw t is
    // enough because the connections end with the tool, which is their sender.
    connect(t, &TUpdateTool::Begin, this, [this, t](const TUpdateEntry &e) { emit BeginUpdateItem(e, t->GetSize()); });
    connect(t, &TUpdateTool::End, this, [this, t](const TUpdateEntry &e) { emit EndUpdateItem(e, t->GetSize()); });
    connect(t, &TUpdateTool::Progress, this, &TUpdateManager::Progress);
    connect(t, &TUpdateTool::PrintText, this, [this](const TUpdateEntry &e, const QString &text) {
        SetStatusText(text);
        emit PrintText(e, text);
    });
    return made;
}

void TUpdateManager::Next()
{
    // Guards both the queued call from Run and the call from a tool's Done: once the work is no
    // longer running, nothing more is started.
    if (!IsRunning())
        return;
    while (FIndex < FEntries.size()) {
        // FIndex moves on before the tool runs, so the resumption from Done continues with the
        // following entry.
        TUpdateEntry &entry = FEntries[FIndex++];
        if (!entry.Enable || entry.DownType != FDownType)
            continue;
        emit FileBegin();
        TToolMade made = CreateToolFor(entry);
        // A missing temporary file ends the whole walk, and the later entries are left
        // unprocessed.
        if (!made.Reason.isEmpty()) {
            Finish(TWorkResult::Failure(made.Reason));
            return;
        }
        // An unknown kind still gets FileBegin, FileEnd and a progress step, so the bars stay in
        // step with the total.
        if (!made.Tool) {
            Trace(QStringLiteral("[Error] %1: no update tool for kind %2").arg(entry.FileName).arg(int(entry.UPKind)));
            emit FileEnd();
            SetProgress(++FWalked, Total());
            continue;
        }
        FActiveItem = std::move(made.Tool);
        connect(FActiveItem.get(), &TUpdateTool::Done, this, [this] {
            // The tool is inside its own signal here: it goes once control is back in the loop.
            FActiveItem.release()->deleteLater();
            emit FileEnd();
            SetProgress(++FWalked, Total());
            // Each call of Next returns after starting one Download. The stack therefore grows by
            // one Next only per finished tool, not per skipped entry.
            Next();
        });
        FActiveItem->Download();
        return;
    }
    Finish(TWorkResult::Success());
}

// ---- TUpdateFlow

TUpdateFlow::TUpdateFlow(TUpdateFlowContext context, TutDownType type, QObject *parent)
    : TLongWork(parent), FContext(std::move(context)), FType(type)
{
}

TUpdateFlow::~TUpdateFlow() = default;

// Example: three dtSystem entries, one of them disabled, give 3 here, while the manager's total is
// 2.
int TUpdateFlow::CountOf(TutDownType type) const
{
    int n = 0;
    for (const TUpdateEntry &e : FContext.Entries)
        if (e.DownType == type)
            ++n;
    return n;
}

std::vector<TWorkSequence::TStep> TUpdateFlow::StartupSteps(const TUpdateFlowContext &context)
{
    std::vector<TWorkSequence::TStep> steps;
    // The context is captured by value, so each step builds its flow from its own copy when the
    // sequence creates it.
    for (const TutDownType type : {dtSystem, dtBackground})
        steps.push_back({type == dtSystem ? QStringLiteral("UpdateSysFiles") : QStringLiteral("UpdateBgFiles"),
                         [context, type] { return std::make_unique<TUpdateFlow>(context, type); }, true});
    return steps;
}

void TUpdateFlow::Run()
{
    const int count = CountOf(FType);
    // With nothing to walk, the flow succeeds without creating a manager or touching the bars.
    if (count == 0) {
        FinishLater(TWorkResult::Success());
        return;
    }
    const QString closing =
        FType == dtSystem ? QStringLiteral("关键更新已完成,可以进入游戏了") : QStringLiteral("所有后台文件更新完成...");
    // The manager is a QObject child of the flow, so it also goes with the flow itself.
    FManager = new TUpdateManager(FContext.Entries, FType, FContext.Network, this);
    FManager->SetHomePath(FContext.HomePath);
    FManager->SetResFolder(FContext.ResFolder);
    FManager->SetServices(FContext.Services);
    const auto print = [this](TMessageType type, const QString &text) {
        if (FContext.Print)
            FContext.Print(type, text);
    };
    if (IUpdateBars *bars = FContext.Bars) {
        bars->ResetOverall(count);
        connect(FManager, &TUpdateManager::FileBegin, this, [bars] { bars->FileBegin(); });
        connect(FManager, &TUpdateManager::FileEnd, this, [bars] { bars->FileEnd(); });
        connect(FManager, &TUpdateManager::Progress, this,
                [bars](const TUpdateEntry &, qint64 all, qint64 position) { bars->Progress(all, position); });
        connect(FManager, &TUpdateManager::BeginUpdateItem, this,
                [bars](const TUpdateEntry &, qint64 all) { bars->ItemBegin(all); });
        connect(FManager, &TUpdateManager::EndUpdateItem, this,
                [bars](const TUpdateEntry &, qint64) { bars->ItemEnd(); });
    }
    connect(FManager, &TUpdateManager::PrintText, this,
            [print](const TUpdateEntry &, const QString &text) { print(mtNormal, text); });
    connect(FManager, &TLongWork::StatusChanged, this, &TUpdateFlow::SetStatusText);
    connect(FManager, &TLongWork::ProgressChanged, this, &TUpdateFlow::SetProgress);
    // FManager is cleared before Finish, so a StopWork reached afterwards finds no manager to
    // abort.
    connect(FManager, &TLongWork::Finished, this, [this, print, closing](const TWorkResult &result) {
        if (result.Ok()) {
            print(mtNormal, closing);
        } else {
            Trace(QStringLiteral("[Error] update walk: %1").arg(result.Reason));
            print(mtError, QStringLiteral("更新异常..."));
        }
        FManager->deleteLater();
        FManager = nullptr;
        Finish(result);
    });
    FManager->Start();
}

void TUpdateFlow::StopWork()
{
    if (!FManager)
        return;
    // Disconnecting first keeps the Finished handler from reporting an aborted walk as this flow's
    // result.
    FManager->disconnect(this);
    FManager->Abort();
    FManager->deleteLater();
    FManager = nullptr;
}

} // namespace vantor
