#include "app/clientapp.h"

#include "account/accountclient.h"
#include "account/playsequence.h"
#include "base/monitor.h"
#include "base/settings.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "gui/gamesetting.h"
#include "gui/prompter.h"
#include "gui/serverselect.h"
#include "gui/updatebars.h"
#include "launch/gamestart.h"
#include "net/gate/serverconnectlist.h"
#include "net/gate/serverlink.h"
#include "platform/machine.h"
#include "platform/paths.h"
#include "update/selfupdate.h"
#include "update/updatemanager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

namespace vantor {

TuClientApp::TuClientApp(const TExecutableStructure &record, IuPrompter *prompter, QObject *parent)
    : QObject(parent), FRecord(record), FSettingsFile(SettingsFileName(record.sTitle))
{
    if (!prompter)
        prompter = (FOwnPrompter = std::make_unique<TBoxPrompter>()).get();
    net::ServerConnectList(); // the process-wide address cache exists from here on
    LoadSettingsFrom(FSettingsFile, FState);
    FNetwork = std::make_unique<QNetworkAccessManager>();
    FServerInfo = std::make_unique<TServerInfo>();
    const auto print = [this](TMessageType t, const QString &m) { FPresenter->Print(t, m); };

    TCatalogueContext catalogue;
    catalogue.ServerInfo = FServerInfo.get();
    catalogue.State = &FState;
    catalogue.Addresses = {FRecord.ServerListURL, FRecord.ServerListURL2, FRecord.ServerListURL3};
    catalogue.Print = print;
    catalogue.SettingsPath = FSettingsFile;
    catalogue.FailureHint = QString::fromUtf8(TMainPresenter::kRetryHint);
    FRetrieval = new TCatalogueRetrieval(std::move(catalogue), FNetwork.get(), this);

    net::TServerLinkContext link;
    link.Print = print;
    link.EnableAccountButtons = [this](bool on) { FPresenter->EnableAccountButtons(on); };
    link.AtCheckVer = [this] { return FAtCheckVer; };
    link.AccountReply = [this](const QString &m) { FPresenter->HandleAccountReply(m); };
    link.Selected = &FState.Server;
    link.Activated = ActivateServerEntry;
    FLink = new net::TServerLink(std::move(link), this);

    FAccount = new TAccountClient(FRecord, FState, FNetwork.get(), this);
    FAccount->SetNotify([this, prompter](const TNotice &n) { ShowNotice(prompter->MessageBox(), FPresenter->MainForm(), n); });
    FPlay = new TPlaySequence(
        FState, [this](const QString &a, const QString &p, auto done) { FAccount->LoginParam(a, p, std::move(done)); },
        [this] { return StartGameClient(); }, this);
    FMonitor = new TDMKernelMonitor(this);

    TPresenterServices services{&FState, &FRecord, FServerInfo.get(), FAccount, FLink, FPlay, prompter};
    services.Clock = platform::TickCount;
    services.SettingsFile = FSettingsFile;
    services.AtCheckVer = [this] { return FAtCheckVer; };
    services.Opened = [this] {
        // Once, and after the window has had its turn to paint.
        if (!std::exchange(FStartupBegun, true))
            QTimer::singleShot(10, FStartup, [this] { FStartup->Start(); });
    };
    services.Retrieval = FRetrieval;
    services.ResumeStartup = [this] { return StartupEnd(*FStartup) == TStartupEnd::NoCatalogue && FStartup->Resume(); };
    services.Terminate = [this] { Terminate(); };
    FPresenter = new TMainPresenter(std::move(services), this);
    connect(FMonitor, &TDMKernelMonitor::MonitorEvent, FPresenter, &TMainPresenter::MonitorEvent);

    FStartup = new TWorkSequence(StartupSteps(Works()), this);
    connect(FStartup, &TLongWork::Finished, this, [this] {
        if (StartupEnd(*FStartup) == TStartupEnd::Replaced)
            return Terminate(); // ends while still starting up
        FAtCheckVer = false; // the tree and the server list take selections from now on
    });
}

TuClientApp::~TuClientApp()
{
    SaveSettingsTo(FSettingsFile, FState);
    // The account client works on the state; its requests end unanswered here.
    delete FAccount;
    // The link and the retrieval point into the catalogue: they go first. The start-up's works
    // refer to the presenter's bars.
    delete FLink;
    delete FStartup;
    FSelfUpdate.reset();
    FUpdateFlow.reset();
    delete FPresenter; // stops a running package worker
    delete FRetrieval;
}

int TuClientApp::MaxClient() const
{
    return FServerInfo->MaxClient();
}

void TuClientApp::Terminate()
{
    FTerminating = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

TPlayOutcome TuClientApp::StartGameClient()
{
    const TServerInfo &info = *FServerInfo;
    const TStartCatalogue catalogue{info.ResFolder(),      info.EnabledMini(),   info.ClientType(),
                                    info.AutoClientType(), info.AssistantKind(), info.MaxClient()};
    const TGameStartResult result =
        vantor::StartGameClient(FState, FRecord, catalogue, FGameProcesses ? int(FGameProcesses->size()) : 0);
    if (!result.Started())
        return {TPlayOutcome::StartFailed, result.Message, result.MessageBox};
    if (FGameProcesses)
        FGameProcesses->append(QString::number(result.ProcessId));
    TPlayOutcome started{TPlayOutcome::Started};
    started.ProcessId = result.ProcessId;
    return started;
}

TStartupWorks TuClientApp::Works()
{
    TStartupWorks w;
    w.Install.OwnPath = platform::ExecutablePath();
    w.Install.Channel = FRecord.nGMChannel;
    w.Install.AppName = FRecord.sAppName;
    w.State = &FState;
    w.ServerInfo = FServerInfo.get();
    w.LoadResolutions = [this] { LoadResolutions(FPresenter->MainForm(), FState.Display); };
    w.CheckCatalogue = [this] {
        return std::make_unique<TFunctionWork>([this](TFunctionWork::TDone done) {
            connect(FRetrieval, &TCatalogueRetrieval::CatalogueChecked, this,
                    [done](bool ok) { done(ok ? TWorkResult::Success() : TWorkResult::Failure(QStringLiteral("no catalogue"))); },
                    Qt::SingleShotConnection);
            FRetrieval->CheckServerInfo();
        });
    };
    w.RunPackage = [this] { FPresenter->OpenDown(); };
    const auto print = [this](TMessageType t, const QString &m) { FPresenter->Print(t, m); };
    w.SelfUpdate = [this, print] {
        return std::make_unique<TFunctionWork>([this, print](TFunctionWork::TDone done) {
            TSelfUpdateContext ctx;
            ctx.Entry = FServerInfo->SelfUpdateEntry();
            ctx.HomePath = FState.uHomePath;
            ctx.RunningExe = platform::ExecutablePath();
            ctx.Pid = QCoreApplication::applicationPid();
            ctx.Network = FNetwork.get();
            ctx.Print = print;
            ctx.Progress = [bars = FPresenter->Bars()](qint64 all, qint64 position) { bars->Progress(all, position); };
            FSelfUpdate = std::make_unique<TSelfUpdate>(std::move(ctx));
            connect(FSelfUpdate.get(), &TSelfUpdate::Finished, this, [done](bool quit) {
                done(quit ? TWorkResult::Failure(QStringLiteral("replaced by a newer launcher")) : TWorkResult::Success());
            });
            FSelfUpdate->UpdateMySelf();
        });
    };
    const auto flow = [this, print](bool system) {
        return [this, print, system] {
            return std::make_unique<TFunctionWork>([this, print, system](TFunctionWork::TDone done) {
                if (!FUpdateFlow) {
                    TUpdateFlowContext ctx;
                    ctx.Entries = FServerInfo->UpdateEntries();
                    ctx.ResFolder = FServerInfo->ResFolder();
                    ctx.HomePath = FState.uHomePath;
                    ctx.Network = FNetwork.get();
                    ctx.Print = print;
                    ctx.Bars = FPresenter->Bars();
                    FUpdateFlow = std::make_unique<TUpdateFlow>(std::move(ctx));
                }
                connect(FUpdateFlow.get(), &TUpdateFlow::Finished, this, [done] { done(TWorkResult::Success()); },
                        Qt::SingleShotConnection);
                system ? FUpdateFlow->UpdateSysFiles() : FUpdateFlow->UpdateBgFiles();
            });
        };
    };
    w.UpdateSysFiles = flow(true);
    w.UpdateBgFiles = flow(false);
    w.SetMiniTimer = [this](bool on) { FPresenter->SetMiniTimer(on); };
    w.MonitorOn = [this] { FMonitor->SetActive(true); };
    return w;
}

} // namespace vantor
