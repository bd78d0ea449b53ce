#include "gui/iuapplication.h"

namespace vantor {

namespace {
// Never destroyed by the process's exit: only ReleaseSkinApplication() ends the controller. A
// library that calls exit() while the message loop runs (Chromium does when it refuses to start)
// would otherwise destroy the controller under its live windows and threads, after the statics it
// uses have gone, and corrupt the heap.
std::shared_ptr<IuApplication> &Application()
{
    static auto *application = new std::shared_ptr<IuApplication>;
    return *application;
}
} // namespace

void SetSkinApplication(std::shared_ptr<IuApplication> app)
{
    Application() = std::move(app);
}

IuApplication *SkinApplication()
{
    return Application().get();
}

void ReleaseSkinApplication()
{
    // Move out first so a destructor that asks for the reference already sees it empty.
    std::shared_ptr<IuApplication> last = std::move(Application());
    last.reset();
}

} // namespace vantor
