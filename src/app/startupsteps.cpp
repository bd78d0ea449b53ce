/*
 * Turns the handed-in works into the ordered start-up step list, and reads back how a run of that
 * list ended. All step lambdas share one heap copy of the works, so the list keeps working after
 * StartupSteps returns. StartupEnd looks up the step the sequence stopped at by name, so it relies
 * on the catalogue and self-update steps keeping the kCatalogueStep and kSelfUpdateStep names.
 */
#include "app/startupsteps.h"

#include "base/trace.h"
#include "catalogue/serverinfo.h"
#include "install/shortcut.h"
#include "update/self/selfupdate.h"

namespace vantor {

namespace {
// Wraps a plain call as a named step whose work is built fresh each time the step runs.
TWorkSequence::TStep Call(const char *name, std::function<void()> call)
{
    return {QString::fromLatin1(name), [call] { return TFunctionWork::Call(call); }};
}
// A download step runs only when the catalogue lists something for it.
TWorkMaker When(std::function<bool()> needed, TWorkMaker make)
{
    // The maker is tested when the step runs, not when the list is built. When nothing is needed
    // or no maker was given, an empty call takes its place.
    return [needed, make] { return needed() && make ? make() : TFunctionWork::Call({}); };
}
} // namespace

std::vector<TWorkSequence::TStep> StartupSteps(TStartupWorks works)
{
    // Shared so every lambda keeps the works alive for as long as the list exists.
    auto w = std::make_shared<TStartupWorks>(std::move(works));
    // State must be non-null, and must outlive the returned steps, because the lambdas hold this
    // reference.
    TAppState &state = *w->State;
    return {
        Call("client folder",
             [w, &state] {
                 // What a killed launcher or an interrupted replacement script left goes before anything new.
                 CleanLeftOvers(state.uHomePath);
                 const TOwnFileInfo own = GatherOwnFileInfo(w->Install.OwnPath);
                 bool inClient = false;
                 state.ClientPath = DecideClientFolder(w->Install, own, &inClient);
                 // inClient is set by DecideClientFolder.
                 if (!inClient) // a current launcher copy in it, when started from elsewhere
                     PlaceLauncher(w->Install, own, state.ClientPath);
                 EnsureGameExe(state.ClientPath);
             }),
        Call("resolutions", w->LoadResolutions),
        {QString::fromLatin1(kCatalogueStep), w->CheckCatalogue},
        Call("package run", w->RunPackage),
        {QString::fromLatin1(kSelfUpdateStep), w->SelfUpdate},
        Call("shortcut",
             [w, &state] {
                 const QString &appName = w->Install.AppName;
                 Trace(QStringLiteral("uHomePath (%1)").arg(state.uHomePath));
                 Trace(QStringLiteral("创建快捷方式  ExeName(%1) Title(%2)").arg(state.ClientPath + appName, appName));
                 CreateDesktopShortcut(state.ClientPath + appName + QStringLiteral(".exe"), appName, w->DesktopFolder);
             }),
        {QStringLiteral("system files"), When([w] { return w->ServerInfo->SysFileCount() > 0; }, w->UpdateSysFiles),
         true},
        {QStringLiteral("background files"), When([w] { return w->ServerInfo->BgFileCount() > 0; }, w->UpdateBgFiles),
         true},
        Call("countdown and monitor",
             [w] {
                 // Both hooks are optional and are skipped when empty.
                 if (w->SetMiniTimer)
                     w->SetMiniTimer(w->ServerInfo->EnabledMini());
                 if (w->MonitorOn)
                     w->MonitorOn();
             }),
    };
}

TStartupEnd StartupEnd(const TWorkSequence &steps)
{
    const int at = steps.CurrentIndex();
    // A run that succeeded, or one stopped before any step was current, counts as Done.
    if (steps.Result().Ok() || at < 0)
        return TStartupEnd::Done;
    const QString &step = steps.Steps()[std::size_t(at)].Name;
    Trace(QStringLiteral("启动步骤 %1 结束: %2").arg(step, steps.Result().Reason));
    // A failure at "self-update" gives Replaced and one at "catalogue" gives NoCatalogue. A
    // failure at any other step, "system files" for example, still gives Done.
    if (step == QLatin1String(kSelfUpdateStep))
        return TStartupEnd::Replaced;
    return step == QLatin1String(kCatalogueStep) ? TStartupEnd::NoCatalogue : TStartupEnd::Done;
}

} // namespace vantor
