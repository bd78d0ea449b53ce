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

// How a run of the steps ended: every step ran; the catalogue could not be had (the start-up ends
// here, and Resume() takes it on from there); or a newer launcher replaces this one, which ends.
enum class TStartupEnd { Done, NoCatalogue, Replaced };
TStartupEnd StartupEnd(const TWorkSequence &steps);

} // namespace vantor
