#include "gui/iuapplication.h"

namespace vantor {

namespace {
std::shared_ptr<IuApplication> g_application;
} // namespace

void SetSkinApplication(std::shared_ptr<IuApplication> app)
{
    g_application = std::move(app);
}

IuApplication *SkinApplication()
{
    return g_application.get();
}

void ReleaseSkinApplication()
{
    // Move out first so a destructor that asks for the reference already sees it empty.
    std::shared_ptr<IuApplication> last = std::move(g_application);
    last.reset();
}

} // namespace vantor
