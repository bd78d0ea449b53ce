/*
 * Builds the launcher's controller. One network manager and one catalogue are shared by the
 * retrieval, the account client, the self-update and the update flows. One state value is read and
 * written by the retrieval, server selection, account client, play sequence and presenter. The
 * start-up sequence is made from Works() and is started once, by the presenter's Opened hook.
 */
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
#include "net/gate/serverlink.h"
#include "platform/machine.h"
#include "platform/paths.h"
#include "update/self/selfupdate.h"
#include "update/tools/updatemanager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

namespace vantor {

TuClientApp::TuClientApp(const TExecutableStructure &record, IuPrompter *prompter, QObject *parent)
    : QObject(parent), FRecord(record), FSettingsFile(SettingsFileName(record.sTitle))
{
    // With no prompter given, the controller makes and owns a TBoxPrompter. Either way, that
    // pointer is captured by the notice lambda and by the presenter services below.
    if (!prompter)
        prompter = (FOwnPrompter = std::make_unique<TBoxPrompter>()).get();
    // The display choices stored now win over the defaults a server list brings later.
    std::optional<TStoredDisplay> storedDisplay;
    // Only a settings file that loads gives stored display choices. With none, storedDisplay stays
    // empty and is passed to ApplyDisplayDefaults that way.
    if (LoadSettingsFrom(FSettingsFile, FState))
        storedDisplay =
            TStoredDisplay{FState.Display.DispFullScreen, FState.Display.DispVBlank, FState.Display.ResolutionIndex};
    FNetwork = std::make_unique<QNetworkAccessManager>();
    FServerInfo = std::make_unique<TServerInfo>();
    // FPresenter is read each time a message comes, not when the lambda is made, so the presenter
    // built further down receives the retrieval's, the link's and the works' status lines.
    const auto print = [this](TMessageType t, const QString &m) { FPresenter->Print(t, m); };

    TCatalogueContext catalogue;
    catalogue.ServerInfo = FServerInfo.get();
    catalogue.Addresses = {FRecord.ServerListURL, FRecord.ServerListURL2, FRecord.ServerListURL3};
    catalogue.Print = print;
    catalogue.FailureHint = QString::fromUtf8(TMainPresenter::kRetryHint);
    FRetrieval = new TCatalogueRetrieval(std::move(catalogue), FNetwork.get(), this);
    connect(FRetrieval, &TCatalogueRetrieval::DisplayDefaultsLoaded, this,
            [this, storedDisplay](const TDisplayDefaults &defaults) {
                FState.Display = ApplyDisplayDefaults(FState.Display, defaults, storedDisplay);
            });

    FLink = new net::TServerLink(this);
    connect(FLink, &net::TServerLink::Status, this, print);
    connect(FLink, &net::TServerLink::AccountButtonsEnabled, this,
            [this](bool on) { FPresenter->EnableAccountButtons(on); });
    connect(FLink, &net::TServerLink::MessageReceived, this,
            [this](const QString &m) { FPresenter->HandleAccountReply(m); });
    FServerSelect = new TServerSelect(*FLink, FLink);
    connect(FServerSelect, &TServerSelect::ServerSelected, this,
            [this](const TSelectedServer &server) { FState.Server.Take(server); });

    FAccount = new TAccountClient(FRecord, FState, FNetwork.get(), this);
    FAccount->SetNotify([this, prompter](const TNotice &n) { ShowNotice(prompter->MessageBox(), FPresenter->MainForm(), n); });
    // The play sequence logs in through the account client, then starts the game with
    // StartGameClient below, whose TPlayOutcome becomes its result.
    FPlay = new TPlaySequence(
        FState, [this](const QString &a, const QString &p, auto done) { FAccount->LoginParam(a, p, std::move(done)); },
        [this] { return StartGameClient(); }, this);
    FMonitor = new TDMKernelMonitor(this);

    TPresenterServices services{&FState, &FRecord, FServerInfo.get(), FAccount, FLink, FServerSelect, FPlay, prompter};
    services.Clock = platform::TickCount;
    services.SettingsFile = FSettingsFile;
    // Stays true until the start-up sequence's Finished handler clears it after an end that is not
    // a replacement.
    services.AtCheckVer = [this] { return FAtCheckVer; };
    services.Opened = [this] {
        // Once, and after the window has had its turn to paint.
        if (!std::exchange(FStartupBegun, true))
            QTimer::singleShot(10, FStartup, [this] { FStartup->Start(); });
    };
    services.Retrieval = FRetrieval;
    // Resuming is allowed only when the start-up ended for want of a catalogue; any other end, or
    // a Resume that refuses, gives false.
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

// The settings are written first, while every value is still in place. FServerSelect goes with
// FLink, its parent. FPlay and FMonitor stay children of this object and are deleted by QObject's
// destructor, after the unique_ptr members.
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
    delete FPresenter; // stops a running package worker
    delete FRetrieval;
}

int TuClientApp::MaxClient() const
{
    return FServerInfo->MaxClient();
}

void TuClientApp::Terminate()
{
    // Without an application object only the flag is set. RunLauncher reads Terminating() before
    // calling exec, so a request made before then keeps the message loop from starting.
    FTerminating = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

TPlayOutcome TuClientApp::StartGameClient()
{
    const TServerInfo &info = *FServerInfo;
    const TStartCatalogue catalogue{info.ResFolder(),      info.EnabledMini(),   info.ClientType(),
                                    info.AutoClientType(), info.AssistantKind(), info.MaxClient()};
    // The running-client count is the list's size, or 0 while the splash window has set no list.
    // On success the new process id is appended as text for the splash window to keep.
    const TGameStartResult result =
        vantor::StartGameClient(FState, FRecord, catalogue, FGameProcesses ? int(FGameProcesses->size()) : 0);
    // A failed start hands the result's Message and MessageBox on as the outcome.
    if (!result.Started())
        return {TPlayOutcome::StartFailed, result.Message, result.MessageBox};
    if (FGameProcesses)
        FGameProcesses->append(QString::number(result.ProcessId));
    TPlayOutcome started{TPlayOutcome::Started};
    started.ProcessId = result.ProcessId;
    return started;
}

// Each work reads the catalogue, the paths and the presenter when it runs, not when Works() builds
// the set. This way the self-update and the update flows see the entries that the earlier
// catalogue check loaded.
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
            // The single-shot connection is made before CheckServerInfo, so a check that answers
            // at once is still caught. It drops after the first answer, so a later check cannot
            // call done again.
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
            // A new self-update replaces any earlier one; the Finished handler reads FSelfUpdate
            // when it fires.
            FSelfUpdate = std::make_unique<TSelfUpdate>(std::move(ctx));
            // A self-update that could not be made leaves this launcher running: only a
            // replacement ends the start-up.
            connect(FSelfUpdate.get(), &TLongWork::Finished, this, [this, done] {
                done(FSelfUpdate->Replaced() ? TWorkResult::Failure(QStringLiteral("replaced by a newer launcher"))
                                             : TWorkResult::Success());
            });
            FSelfUpdate->Start();
        });
    };
    // Returns a maker for one download type. Each call builds a fresh TUpdateFlow from the
    // entries, resource folder and bars of that moment, owned by the caller through the
    // unique_ptr.
    const auto flow = [this, print](TutDownType type) {
        return [this, print, type]() -> std::unique_ptr<TLongWork> {
            TUpdateFlowContext ctx;
            ctx.Entries = FServerInfo->UpdateEntries();
            ctx.ResFolder = FServerInfo->ResFolder();
            ctx.HomePath = FState.uHomePath;
            ctx.Network = FNetwork.get();
            ctx.Print = print;
            ctx.Bars = FPresenter->Bars();
            return std::make_unique<TUpdateFlow>(std::move(ctx), type);
        };
    };
    w.UpdateSysFiles = flow(dtSystem);
    w.UpdateBgFiles = flow(dtBackground);
    w.SetMiniTimer = [this](bool on) { FPresenter->SetMiniTimer(on); };
    w.MonitorOn = [this] { FMonitor->SetActive(true); };
    return w;
}

} // namespace vantor
