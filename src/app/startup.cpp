#include "app/startup.h"

#include "app/clientapp.h"
#include "app/constants.h"
#include "app/exeinfo.h"
#include "app/globals.h"
#include "app/paintprobe.h"
#include "app/trace.h"
#include "install/colordepth.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace vantor {
namespace {
// Bring a window to the front as the second start asks: show it normally, raise, activate.
void RaiseWindow(QWidget *w)
{
    if (!w)
        return;
    Trace(QStringLiteral("激活已运行的登陆器"));
    w->showNormal();
    w->raise();
    w->activateWindow();
}

void PinWorkingDirectory()
{
    const QString current = QDir::currentPath() + QLatin1Char('/');
    const QString own = platform::ExecutableDir();
    if (current != own) // exact, case-sensitive
        QDir::setCurrent(own);
    Trace(QStringLiteral("工作目录 %1").arg(QDir::currentPath()));
}
} // namespace

int RunLauncher(QApplication &app)
{
    // 1. Title from a fresh read of the identity record.
    TExecutableStructure record;
    ReadExeInfo(record);
    if (TerminateRequested()) {
        // No identity record (a plain build or a damaged copy): end at once, showing nothing.
        return 0;
    }
    AppTitle = record.sTitle;
    QApplication::setApplicationDisplayName(AppTitle);
    QApplication::setApplicationName(QStringLiteral("vantor-launcher"));

    // 2-3. One launcher per title: a second start raises the first one and ends.
    const QString mutexName = QString::fromLatin1(kInstanceMutexFormat).arg(AppTitle);
    platform::SingleInstance instance(mutexName);
    if (instance.AnotherIsRunning()) {
        Trace(QStringLiteral("登陆器已在运行 %1").arg(mutexName));
        return 0;
    }

    // 4. Display colour depth; start-up goes on whatever the outcome.
    CheckColorDepth();

    // 5. The controller; the skin unit's reference is the only owning one.
    auto controller = std::make_shared<TuClientApp>();
    TuClientApp *ClientApp = controller.get();
    SetSkinApplication(controller);
    controller.reset();

    // 6. Take the instance name.
    if (!instance.Claim())
        Trace(QStringLiteral("无法登记实例 %1").arg(mutexName));
    Trace(QStringLiteral("登陆器启动 %1").arg(AppTitle));

    // 7-8.
    PinWorkingDirectory();

    // 9. Windows.
    QWidget mainWindow;
    mainWindow.setObjectName(QStringLiteral("MainForm"));
    mainWindow.setWindowTitle(AppTitle);
    mainWindow.resize(867, 461);
    uHomePath = platform::ExecutableDir();
    ClientApp->SetMainWidget(&mainWindow);
    instance.SetRaiseHandler([&mainWindow] { RaiseWindow(&mainWindow); });
    ClientApp->Open();
    QuitAfterFirstPaintIfAsked(&mainWindow);
    mainWindow.show();

    // 10. Message loop. A terminate request made during start-up ends it at once.
    int code = 0;
    if (!TerminateRequested())
        code = app.exec();

    // Shutdown: releasing the skin unit's reference destroys the controller, which saves the settings.
    ReleaseSkinApplication();
    return code;
}

} // namespace vantor
