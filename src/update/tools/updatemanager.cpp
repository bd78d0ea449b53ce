#include "update/tools/updatemanager.h"

#include "base/trace.h"
#include "update/tools/updatetool.h"

#include <QMetaObject>

namespace vantor {

// ---- TUpdateManager

TUpdateManager::TUpdateManager(std::vector<TUpdateEntry> entries, QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent), FEntries(std::move(entries)), FNam(nam)
{
}

TUpdateManager::~TUpdateManager() = default;

void TUpdateManager::DownloadBy(TutDownType ADownType)
{
    if (FRunning)
        return;
    FDownType = ADownType;
    FIndex = 0;
    FRunning = true;
    QMetaObject::invokeMethod(this, &TUpdateManager::Next, Qt::QueuedConnection);
}

std::unique_ptr<TUpdateTool> TUpdateManager::CreateToolFor(TUpdateEntry &item)
{
    std::unique_ptr<TUpdateTool> tool = TUpdateTool::CreateTool(item, FNam, FServices);
    if (!tool)
        return tool;
    TUpdateTool *t = tool.get();
    t->SetHomePath(FHomePath);
    t->SetResourcePath(FResFolder);
    connect(t, &TUpdateTool::Begin, this, [this, t](const TUpdateEntry &e) { emit BeginUpdateItem(e, t->GetSize()); });
    connect(t, &TUpdateTool::End, this, [this, t](const TUpdateEntry &e) { emit EndUpdateItem(e, t->GetSize()); });
    connect(t, &TUpdateTool::Progress, this, &TUpdateManager::Progress);
    connect(t, &TUpdateTool::PrintText, this, &TUpdateManager::PrintText);
    return tool;
}

void TUpdateManager::Next()
{
    while (FIndex < FEntries.size()) {
        TUpdateEntry &entry = FEntries[FIndex++];
        if (!entry.Enable || entry.DownType != FDownType)
            continue;
        emit FileBegin();
        std::unique_ptr<TUpdateTool> tool;
        try {
            tool = CreateToolFor(entry);
        } catch (const EUpdateError &e) {
            EndWalk(false, QString::fromStdString(e.what()));
            return;
        }
        if (!tool) {
            Trace(QStringLiteral("[Error] %1: no update tool for kind %2").arg(entry.FileName).arg(int(entry.UPKind)));
            emit FileEnd();
            continue;
        }
        FActiveItem = std::move(tool);
        connect(FActiveItem.get(), &TUpdateTool::Done, this, [this] {
            // The tool is inside its own signal here: it goes once control is back in the loop.
            FActiveItem.release()->deleteLater();
            emit FileEnd();
            Next();
        });
        FActiveItem->Download();
        return;
    }
    EndWalk(true, QString());
}

void TUpdateManager::EndWalk(bool ok, const QString &error)
{
    FRunning = false;
    emit Finished(ok, error);
}

// ---- TUpdateFlow

TUpdateFlow::TUpdateFlow(TUpdateFlowContext context, QObject *parent) : QObject(parent), FContext(std::move(context)) {}

TUpdateFlow::~TUpdateFlow() = default;

int TUpdateFlow::CountOf(TutDownType type) const
{
    int n = 0;
    for (const TUpdateEntry &e : FContext.Entries)
        if (e.DownType == type)
            ++n;
    return n;
}

void TUpdateFlow::UpdateSysFiles()
{
    Run(dtSystem, QStringLiteral("关键更新已完成,可以进入游戏了"));
}

void TUpdateFlow::UpdateBgFiles()
{
    Run(dtBackground, QStringLiteral("所有后台文件更新完成..."));
}

void TUpdateFlow::UpdateAll()
{
    if (FManager)
        return;
    if (CountOf(dtSystem) > 0) {
        connect(
            this, &TUpdateFlow::Finished, this, [this] { RunBgThenEnd(); }, Qt::SingleShotConnection);
        UpdateSysFiles();
        return;
    }
    QMetaObject::invokeMethod(this, &TUpdateFlow::RunBgThenEnd, Qt::QueuedConnection);
}

void TUpdateFlow::RunBgThenEnd()
{
    if (CountOf(dtBackground) > 0) {
        connect(
            this, &TUpdateFlow::Finished, this, [this] { emit AllFinished(); }, Qt::SingleShotConnection);
        UpdateBgFiles();
        return;
    }
    emit AllFinished();
}

void TUpdateFlow::Run(TutDownType type, const QString &closing)
{
    if (FManager)
        return;
    FManager = new TUpdateManager(FContext.Entries, FContext.Network, this);
    FManager->SetHomePath(FContext.HomePath);
    FManager->SetResFolder(FContext.ResFolder);
    FManager->SetServices(FContext.Services);
    const auto print = [this](TMessageType type, const QString &text) {
        if (FContext.Print)
            FContext.Print(type, text);
    };
    if (IUpdateBars *bars = FContext.Bars) {
        bars->ResetOverall(CountOf(type));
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
    connect(FManager, &TUpdateManager::Finished, this, [this, print, closing](bool ok, const QString &error) {
        if (ok) {
            print(mtNormal, closing);
        } else {
            Trace(QStringLiteral("[Error] update walk: %1").arg(error));
            print(mtError, QStringLiteral("更新异常..."));
        }
        FManager->deleteLater();
        FManager = nullptr;
        emit Finished();
    });
    FManager->DownloadBy(type);
}

} // namespace vantor
