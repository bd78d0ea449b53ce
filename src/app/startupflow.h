#pragma once
// The start-up flow, run once on the first tick of the controller's start-up timer:
//   1-5  the client folder (the own folder, the remembered one or a new GameClient<channel>), the
//        launcher copy in it and its Game.exe;
//   6-7  settings, resolution list, catalogue retrieval (asynchronous; a failure ends the flow
//        here);
//   8-15 the package run, the self-update check (a replaced launcher ends), the desktop shortcut,
//        the on-demand files, the update manager's flows, the countdown timer, the process
//        monitor, and the end of the start-up state.
// The operations of other subsystems are steps handed in (TStartupSteps), so the order can be seen
// and tested on its own; the controller supplies the real ones. The self-update and the two update
// flows download, so they run on the event loop and hand their end to a continuation; the flow
// goes on from there.
#include "base/values.h"
#include "format/exeinfo.h"
#include "install/clientfolder.h"
#include "update/tools/ondemandfiles.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vantor {

class TuClientApp;
class TServerInfo;
class TDownManager;
class TUpgradeDisplay;
class TSelfUpdate;
class TUpdateFlow;
class TUpdateBars;

struct TStartupSteps {
    std::function<void()> LoadSettings;
    std::function<void()> LoadResolutions;
    // Starts the catalogue retrieval; its end comes to OnCatalogueChecked.
    std::function<void()> CheckServerInfo;
    std::function<void()> DoHttp;
    // Each of the next three calls `done` exactly once when it is over, possibly from inside the
    // call. The self-update's `quit` is true when a newer launcher was fetched and this one must end.
    std::function<void(std::function<void(bool quit)> done)> UpdateMySelf;
    std::function<void(std::function<void()> done)> UpdateSysFiles;
    std::function<void(std::function<void()> done)> UpdateBgFiles;
    std::function<void(bool enabled)> SetMiniTimer;
    std::function<void()> MonitorOn;
    std::function<void()> Terminate;
    // The flow has ended (the start-up state is cleared).
    std::function<void()> Finish;
};

struct TStartupContext {
    TInstallContext Install;
    QString DesktopFolder; // empty: the user's desktop
    TAppState *State = nullptr;
    TServerInfo *ServerInfo = nullptr;
};

class TStartupFlow : public QObject {
    Q_OBJECT
public:
    // The launcher's own flow for the controller `app`: its steps, the package run with its
    // display on the main window, the running executable and the platform's registry.
    TStartupFlow(TuClientApp &app, QObject *parent = nullptr);
    // Any steps and places (tests).
    TStartupFlow(TStartupContext context, TStartupSteps steps, QObject *parent = nullptr);
    ~TStartupFlow() override;

    // Steps 1 to 7. Runs once; later calls do nothing.
    void Run();
    // The catalogue retrieval's end: steps 8 to 15, or the early end when it failed. Only the
    // first answer after Run counts.
    void OnCatalogueChecked(bool ok);
    // After the catalogue failed and the flow ended early: checks it again, and the flow goes on
    // from step 8 when it succeeds. Nothing otherwise (false).
    bool RetryCatalogue();

    // The package run (DoHttp and the repair button): started once per process.
    void OpenDown();

    bool InClient() const { return FInClient; }
    const TFileDownManager &FileDownManager() const { return FFiles; }

private:
    void AfterSelfUpdate(bool quit);
    void AfterSysFiles();
    void AfterBgFiles();
    void Finish();
    void ResumeAutoConnect();
    // The controller's self-update and update flows (the real steps).
    void RunSelfUpdate(std::function<void(bool quit)> done);
    void RunUpdateFlow(bool system, std::function<void()> done);
    // The main window's bars, for both.
    TUpdateBars *Bars();

    TuClientApp *FApp = nullptr;
    TStartupContext FContext;
    TStartupSteps FSteps;
    TFileDownManager FFiles;
    std::unique_ptr<TDownManager> FDownManager;
    std::unique_ptr<TUpgradeDisplay> FDisplay;
    std::unique_ptr<TSelfUpdate> FSelfUpdate;
    std::unique_ptr<TUpdateBars> FBars;
    std::unique_ptr<TUpdateFlow> FUpdateFlow;
    bool FStarted = false;
    bool FWaitingForCatalogue = false;
    bool FCatalogueFailed = false;
    bool FInClient = false;
};

} // namespace vantor
