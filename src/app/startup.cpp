#include "app/startup.h"

#include "app/clientapp.h"
#include "archive/archive.h"
#include "base/constants.h"
#include "base/paintprobe.h"
#include "base/trace.h"
#include "gui/mainform.h"
#include "gui/messagebox.h"
#include "gui/splashform.h"
#include "install/colordepth.h"
#include "install/firewall.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QDir>

namespace vantor {

bool CheckArchiveLayerAtStart(const TArchiveCheckFn &check, const TStartupMessageFn &show)
{
    QString why;
    if (check ? check(&why) : CheckArchiveLayer(&why))
        return true;
    Trace(QStringLiteral("解压组件不可用 %1").arg(why));
    const QString caption = QStringLiteral("提示");
    const QString text = QStringLiteral("启动登陆器失败，登陆器已损坏。Code(RARDLL)");
    show ? show(caption, text) : ShowMessageBox(nullptr, QMessageBox::Critical, caption, text);
    return false;
}

int RunLauncher(QApplication &app)
{
    // A damaged archive layer lets the rest start but ends the message loop at once.
    const bool archiveWorks = CheckArchiveLayerAtStart();

    // The identity record, read once; the title comes from it. Without one (a plain build or a
    // damaged copy) the launcher ends at once, showing nothing.
    const QString executable = platform::ExecutablePath();
    QString error;
    RecordLocation where;
    const std::optional<TExecutableStructure> record = ReadRecordFile(executable, &error, &where);
    if (!record) {
        Trace(QStringLiteral("读取登陆器信息失败 %1").arg(error));
        return 0;
    }
    TraceRecord(executable, *record, where);
    const QString title = record->sTitle;
    QApplication::setApplicationDisplayName(title);
    QApplication::setApplicationName(QStringLiteral("vantor-launcher"));

    // One launcher per title: a second start raises the first one and ends.
    const QString mutexName = QString::fromLatin1(kInstanceMutexFormat).arg(title);
    platform::SingleInstance instance(mutexName);
    if (instance.AnotherIsRunning()) {
        Trace(QStringLiteral("登陆器已在运行 %1").arg(mutexName));
        return 0;
    }
    ColorDepthCheck depth = DefaultColorDepthCheck(); // start-up goes on whatever the outcome
    depth.showMessage = ShowColorDepthNotice;
    CheckColorDepth(depth);

    TuClientApp controller(*record);
    if (!instance.Claim())
        Trace(QStringLiteral("无法登记实例 %1").arg(mutexName));
    Trace(QStringLiteral("登陆器启动 %1").arg(title));
    if (QDir::currentPath() + QLatin1Char('/') != platform::ExecutableDir()) // exact, case-sensitive
        QDir::setCurrent(platform::ExecutableDir());
    Trace(QStringLiteral("工作目录 %1").arg(QDir::currentPath()));
    AddFirewallException(QLatin1String(kFirewallName), executable);

    // The splash window first (it is the application's first window), then the main window, which
    // builds itself from the skin and opens the presenter. The windows go before the controller:
    // their event hooks point at it.
    TMainPresenter &presenter = controller.Presenter();
    TSplashForm_Login_Vantorix splash(&controller.State());
    TSplashHooks hooks;
    hooks.Title = [&controller] { return controller.Title(); };
    hooks.MaxClient = [&controller] { return controller.MaxClient(); };
    hooks.AutoConnect = [&presenter] { presenter.ConnectSelectedServer(); };
    hooks.Dialogs = [&presenter] { return presenter.OpenDialogs(); };
    splash.SetHooks(hooks);
    controller.SetGameProcessList(&splash.GameProcessList);
    instance.SetRaiseHandler([&splash] {
        Trace(QStringLiteral("激活已运行的登陆器"));
        splash.BringToFront();
    });
    TMainForm mainForm(&presenter, &splash, &controller.State());
    splash.SetMainForm(&mainForm);
    mainForm.FormCreate(controller.ExecutableStructure());
    QuitAfterFirstPaintIfAsked(&mainForm);
    splash.show();
    mainForm.show();

    const int code = !archiveWorks || controller.Terminating() ? 0 : app.exec();
    instance.SetRaiseHandler(nullptr);
    controller.SetGameProcessList(nullptr);
    return code; // the controller saves the settings as it goes
}

} // namespace vantor
