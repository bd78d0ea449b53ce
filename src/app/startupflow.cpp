#include "app/startupflow.h"

#include "app/clientapp.h"
#include "app/startup.h"
#include "base/monitor.h"
#include "base/trace.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "gui/controls.h"
#include "gui/gamesetting.h"
#include "gui/treeview.h"
#include "gui/updatebars.h"
#include "gui/upgradedisplay.h"
#include "install/fileversion.h"
#include "install/shortcut.h"
#include "launch/clientenv.h"
#include "net/gate/serverlink.h"
#include "platform/paths.h"
#include "update/package/packagerun.h"
#include "update/self/selfupdate.h"
#include "update/tools/updatemanager.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

namespace vantor {

TStartupFlow::TStartupFlow(TuClientApp &app, QObject *parent) : QObject(parent), FApp(&app)
{
    const TExecutableStructure &record = app.ExecutableStructure();
    FContext.Install.OwnPath = platform::ExecutablePath();
    FContext.Install.Channel = record.nGMChannel;
    FContext.Install.AppName = record.sAppName;
    FContext.State = &app.State();
    FContext.ServerInfo = app.ServerInfo();

    FSteps.LoadSettings = [&app] { app.LoadSettings(); };
    FSteps.LoadResolutions = [&app] { vantor::LoadResolutions(app.MainForm(), app.State().Display); };
    FSteps.CheckServerInfo = [&app] { app.Retrieval()->CheckServerInfo(); };
    FSteps.DoHttp = [this] { OpenDown(); };
    FSteps.UpdateMySelf = [this](std::function<void(bool)> done) { RunSelfUpdate(std::move(done)); };
    FSteps.UpdateSysFiles = [this](std::function<void()> done) { RunUpdateFlow(true, std::move(done)); };
    FSteps.UpdateBgFiles = [this](std::function<void()> done) { RunUpdateFlow(false, std::move(done)); };
    FSteps.SetMiniTimer = [&app](bool enabled) { app.SetMiniTimer(enabled); };
    FSteps.MonitorOn = [&app] { app.Monitor()->SetActive(true); };
    FSteps.Terminate = [] { RequestTerminate(); };
    FSteps.Finish = [&app] { app.EndStartup(); };
    connect(app.Retrieval(), &TCatalogueRetrieval::CatalogueChecked, this, &TStartupFlow::OnCatalogueChecked);
}

TStartupFlow::TStartupFlow(TStartupContext context, TStartupSteps steps, QObject *parent)
    : QObject(parent), FContext(std::move(context)), FSteps(std::move(steps))
{
}

TStartupFlow::~TStartupFlow()
{
    // The display goes first: it refers to the manager, whose destructor stops a running worker.
    FDisplay.reset();
    FDownManager.reset();
    // The self-update and the update flow refer to the bars.
    FSelfUpdate.reset();
    FUpdateFlow.reset();
    FBars.reset();
}

void TStartupFlow::Run()
{
    if (FStarted)
        return;
    FStarted = true;
    TAppState &state = *FContext.State;
    // What a killed launcher or an interrupted replacement script left goes before anything new.
    CleanLeftOvers(state.uHomePath);

    // 1-2. Where the client is.
    const TOwnFileInfo own = GatherOwnFileInfo(FContext.Install.OwnPath);
    state.ClientPath = DecideClientFolder(FContext.Install, own, &FInClient);
    // 3. A current launcher copy in it, when started from elsewhere.
    if (!FInClient)
        PlaceLauncher(FContext.Install, own, state.ClientPath);
    // 4-5. Its Game.exe is the game.
    EnsureGameExe(state.ClientPath);
    // 6.
    if (FSteps.LoadSettings)
        FSteps.LoadSettings();
    if (FSteps.LoadResolutions)
        FSteps.LoadResolutions();
    // 7. The catalogue; the flow goes on when it has been checked (possibly right away).
    FWaitingForCatalogue = true;
    if (FSteps.CheckServerInfo)
        FSteps.CheckServerInfo();
}

void TStartupFlow::OnCatalogueChecked(bool ok)
{
    if (!FWaitingForCatalogue)
        return; // a later check (none is made today) does not repeat the flow
    FWaitingForCatalogue = false;
    if (!ok) {
        // No package download, self-update, shortcut or file update without a catalogue.
        FCatalogueFailed = true;
        Finish();
        return;
    }
    // 8. The package run goes on by itself from here.
    if (FSteps.DoHttp)
        FSteps.DoHttp();
    // 9.
    if (!FSteps.UpdateMySelf) {
        AfterSelfUpdate(false);
        return;
    }
    auto answered = std::make_shared<bool>(false);
    FSteps.UpdateMySelf([this, answered](bool quit) {
        if (!std::exchange(*answered, true))
            AfterSelfUpdate(quit);
    });
}

bool TStartupFlow::RetryCatalogue()
{
    if (!FCatalogueFailed || FWaitingForCatalogue)
        return false;
    FCatalogueFailed = false;
    FWaitingForCatalogue = true;
    if (FSteps.CheckServerInfo)
        FSteps.CheckServerInfo();
    return true;
}

namespace {
// A step's continuation that goes on only the first time it is called.
std::function<void()> Once(std::function<void()> next)
{
    return [answered = std::make_shared<bool>(false), next = std::move(next)] {
        if (!std::exchange(*answered, true))
            next();
    };
}
} // namespace

void TStartupFlow::AfterSelfUpdate(bool quit)
{
    if (quit) {
        if (FSteps.Terminate)
            FSteps.Terminate();
        return; // ends while still starting up
    }
    const TAppState &state = *FContext.State;
    const QString &appName = FContext.Install.AppName;
    // 10.
    Trace(QStringLiteral("uHomePath (%1)").arg(state.uHomePath));
    Trace(QStringLiteral("创建快捷方式  ExeName(%1) Title(%2)").arg(state.ClientPath + appName, appName));
    CreateDesktopShortcut(state.ClientPath + appName + QStringLiteral(".exe"), appName, FContext.DesktopFolder);
    // 11.
    const TServerInfo *info = FContext.ServerInfo;
    if (info) {
        const TUpdateItems &items = info->UpdateItems();
        for (int i = 0; i < items.Count(); ++i) {
            const TUpdateItem *item = items.GetItem(i);
            if (item && item->Enable() && item->DownType() == dtDownIfNeed)
                FFiles.AddFile(item->FileName(), item->Url(), int(item->UPKind()), item->Zip(), false, item->Path());
        }
    }
    // 12. The system files, then the background files.
    if (info && info->SysFileCount() > 0 && FSteps.UpdateSysFiles) {
        FSteps.UpdateSysFiles(Once([this] { AfterSysFiles(); }));
        return;
    }
    AfterSysFiles();
}

void TStartupFlow::AfterSysFiles()
{
    const TServerInfo *info = FContext.ServerInfo;
    if (info && info->BgFileCount() > 0 && FSteps.UpdateBgFiles) {
        FSteps.UpdateBgFiles(Once([this] { AfterBgFiles(); }));
        return;
    }
    AfterBgFiles();
}

void TStartupFlow::AfterBgFiles()
{
    const TServerInfo *info = FContext.ServerInfo;
    // 13-15.
    if (FSteps.SetMiniTimer)
        FSteps.SetMiniTimer(info && info->EnabledMini());
    if (FSteps.MonitorOn)
        FSteps.MonitorOn();
    Finish();
}

TUpdateBars *TStartupFlow::Bars()
{
    if (!FBars) {
        const TBoundControls &c = FApp->Controls();
        FBars = std::make_unique<TUpdateBars>(FApp->MainForm(), c.CurProgressBar, c.AllProgressBar);
    }
    return FBars.get();
}

void TStartupFlow::RunSelfUpdate(std::function<void(bool quit)> done)
{
    TuClientApp &app = *FApp;
    TSelfUpdateContext ctx;
    ctx.Entry = app.ServerInfo()->SelfUpdateEntry();
    ctx.HomePath = app.State().uHomePath;
    ctx.RunningExe = platform::ExecutablePath();
    ctx.Pid = QCoreApplication::applicationPid();
    ctx.Network = app.Network();
    ctx.Print = [&app](TMessageType type, const QString &text) { app.Print(type, text); };
    TUpdateBars *bars = Bars();
    ctx.Progress = [bars](qint64 all, qint64 position) { bars->Progress(all, position); };
    FSelfUpdate = std::make_unique<TSelfUpdate>(std::move(ctx));
    connect(
        FSelfUpdate.get(), &TLongWork::Finished, this,
        [this, done = std::move(done)] { done(FSelfUpdate->Replaced()); }, Qt::SingleShotConnection);
    FSelfUpdate->Start();
}

void TStartupFlow::RunUpdateFlow(bool system, std::function<void()> done)
{
    TuClientApp &app = *FApp;
    TUpdateFlowContext ctx;
    ctx.Entries = app.ServerInfo()->UpdateEntries();
    ctx.ResFolder = app.ServerInfo()->ResFolder();
    ctx.HomePath = app.State().uHomePath;
    ctx.Network = app.Network();
    ctx.Print = [&app](TMessageType type, const QString &text) { app.Print(type, text); };
    ctx.Bars = Bars();
    // The flow before may be inside its own Finished here: it goes from the event loop.
    if (FUpdateFlow)
        FUpdateFlow.release()->deleteLater();
    FUpdateFlow = std::make_unique<TUpdateFlow>(std::move(ctx), system ? dtSystem : dtBackground);
    connect(FUpdateFlow.get(), &TLongWork::Finished, this, std::move(done), Qt::SingleShotConnection);
    FUpdateFlow->Start();
}

void TStartupFlow::Finish()
{
    if (FSteps.Finish)
        FSteps.Finish();
}

void TStartupFlow::ResumeAutoConnect()
{
    // The server list that arrived while the tree was disabled did not ask for the first
    // connection; with the tree usable again it is made now, to the server the list selected.
    const TuTreeView *tree = FApp->Controls().TreeView;
    if (tree && tree->isEnabled() && tree->currentItem() && !FApp->Link()->Connected() &&
        !FApp->State().AutoConnectPending) {
        Trace(QStringLiteral("更新结束, 自动连接服务器"));
        FApp->State().AutoConnectPending = true;
    }
}

void TStartupFlow::OpenDown()
{
    TExecutableStructure record;
    TUpgradeControls controls;
    if (FApp) {
        record = FApp->ExecutableStructure();
        const TBoundControls &c = FApp->Controls();
        controls.CurBar = c.CurProgressBar;
        controls.AllBar = c.AllProgressBar;
        controls.Label = c.InfLable;
        controls.Tree = c.TreeView;
    }
    if (!FDownManager) {
        TDownContext ctx;
        ctx.ClientPath = FContext.State->ClientPath;
        if (FContext.ServerInfo) {
            ctx.WinUrl = FContext.ServerInfo->Modinfo().WinUrl();
            ctx.ResVer = FContext.ServerInfo->Modinfo().resVer;
        }
        ctx.GMChannel = record.nGMChannel;
        ctx.GMNum = record.nGMNum;
        ctx.SignKey = record.sSignKey;
        ctx.FileDescription = [](const QString &path) { return GetFileDescription(path); };
        const QString clientPath = ctx.ClientPath;
        ctx.WriteReducedEnv = [clientPath, record] {
            QString error;
            if (WriteReducedClientEnv(clientPath, record, &error) == TEnvWrite::ewFailed)
                Trace(QStringLiteral("写入环境文件失败 %1").arg(error));
        };
        FDownManager = std::make_unique<TDownManager>(ctx);
        FDisplay = std::make_unique<TUpgradeDisplay>(FDownManager.get());
        if (FApp)
            connect(FDisplay.get(), &TUpgradeDisplay::Closed, this, [this] {
                // Every status label says what is missing, before the connection's own news.
                if (FDisplay->Failed())
                    FApp->Print(mtError, TUpgradeDisplay::FailureText(FDisplay->Failures()));
                ResumeAutoConnect();
            });
    }
    FDisplay->OpenDown(controls);
}

} // namespace vantor
