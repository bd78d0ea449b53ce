#pragma once
// The start-up after the main window has opened, as one ordered list of steps: the client folder
// (the own folder, the remembered one or a new GameClient<channel>) with the launcher copy and its
// Game.exe; the resolution list; the catalogue (without it the start-up ends here, and the player may
// retry); the package run; the self-update (a replaced launcher ends); the desktop shortcut; the
// system and background files; the countdown and the process monitor.
// The controller hands in the real works; a test hands in stand-ins and runs the same list.
#include "base/longwork.h"
#include "base/values.h"
#include "install/clientfolder.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace vantor {

class TServerInfo;

inline constexpr char kCatalogueStep[] = "catalogue";
inline constexpr char kSelfUpdateStep[] = "self-update";

using TWorkMaker = std::function<std::unique_ptr<TLongWork>()>;

struct TStartupWorks {
    TInstallContext Install;
    QString DesktopFolder; // empty: the user's desktop
    TAppState *State = nullptr;
    const TServerInfo *ServerInfo = nullptr;
    std::function<void()> LoadResolutions;
    TWorkMaker CheckCatalogue; // fails when the catalogue could not be had
    std::function<void()> RunPackage;
    TWorkMaker SelfUpdate; // fails when a newer launcher was fetched and this one must end
    TWorkMaker UpdateSysFiles;
    TWorkMaker UpdateBgFiles;
    std::function<void(bool enabled)> SetMiniTimer;
    std::function<void()> MonitorOn;
};

std::vector<TWorkSequence::TStep> StartupSteps(TStartupWorks works);

// Runs the steps once; after the catalogue step ended them, RetryCatalogue runs them again from there.
class TStartup : public QObject {
    Q_OBJECT
public:
    explicit TStartup(std::vector<TWorkSequence::TStep> steps, QObject *parent = nullptr);
    ~TStartup() override;

    // Runs once; later calls do nothing.
    void Run();
    // After the catalogue step failed: that step and the rest again. False when there is nothing
    // to retry (not failed there, or running).
    bool RetryCatalogue();
    bool Running() const { return FSequence && FSequence->IsRunning(); }

signals:
    // Every step ran, or the catalogue step ended the start-up early.
    void Finished(const vantor::TWorkResult &result);
    // The self-update fetched a newer launcher: this one ends without finishing the start-up.
    void Replaced();

private:
    void RunFrom(std::size_t first);
    void OnEnd(const TWorkResult &result);

    std::vector<TWorkSequence::TStep> FSteps;
    std::unique_ptr<TWorkSequence> FSequence;
    std::size_t FFirst = 0;
    std::size_t FRetryFrom = 0;
    bool FStarted = false;
    bool FRetryable = false;
};

} // namespace vantor
