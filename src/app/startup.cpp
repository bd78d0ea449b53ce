#include "app/startup.h"

#include "app/clientapp.h"
#include "archive/archive.h"
#include "base/constants.h"
#include "base/paintprobe.h"
#include "base/trace.h"
#include "format/exeinfo.h"
#include "gui/changepwd.h"
#include "gui/gamesetting.h"
#include "gui/getbackpwd.h"
#include "gui/mainform.h"
#include "gui/messagebox.h"
#include "gui/newaccount.h"
#include "gui/phoneregaccount.h"
#include "gui/selpath.h"
#include "gui/splashform.h"
#include "gui/treeview.h"
#include "install/colordepth.h"
#include "install/firewall.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QDir>
#include <QMetaObject>
#include <QWidget>

#include <atomic>

namespace vantor {
namespace {
std::atomic<bool> g_terminate{false};

void PinWorkingDirectory()
{
    const QString current = QDir::currentPath() + QLatin1Char('/');
    const QString own = platform::ExecutableDir();
    if (current != own) // exact, case-sensitive
        QDir::setCurrent(own);
    Trace(QStringLiteral("工作目录 %1").arg(QDir::currentPath()));
}
// Creates the windows in their order, runs the message loop and destroys the windows again.
int RunWindows(QApplication &app, TuClientApp *ClientApp, platform::SingleInstance &instance)
{
    // The splash window first (it is the application's first window), then the main window, which
    // builds itself from the skin and opens the controller, then the dialogs.
    TSplashForm_Login_Vantorix splash(&ClientApp->State());
    TLauncherDialogs dialogs;
    TSplashHooks hooks;
    hooks.Title = [ClientApp] { return ClientApp->Title(); };
    hooks.MaxClient = [ClientApp] { return ClientApp->MaxClient(); };
    hooks.AutoConnect = [ClientApp] {
        const TBoundControls &c = ClientApp->Controls();
        if (c.TreeView && c.TreeView->currentItem())
            ClientApp->ConnectServer(c.TreeView->currentItem());
    };
    hooks.Dialogs = [&dialogs] { return QList<QWidget *>{dialogs.ChangePwd, dialogs.NewAccount, dialogs.Setting}; };
    splash.SetHooks(hooks);
    ClientApp->SetGameProcessList(&splash.GameProcessList);
    instance.SetRaiseHandler([&splash] {
        Trace(QStringLiteral("激活已运行的登陆器"));
        splash.BringToFront();
    });

    TMainForm mainForm(ClientApp, &splash, &ClientApp->State());
    splash.SetMainForm(&mainForm);
    mainForm.FormCreate(ClientApp->ExecutableStructure());

    TFRMChangePWD changePwd(&mainForm);
    TFrmSetting setting(ClientApp->State().Display, &mainForm);
    TFrmNewAccount newAccount(&mainForm);
    TfrmGetBackPwd getBackPwd(&mainForm);
    TFrmPhoneRegAccount phoneReg(&mainForm);
    TFrmSelPath selPath(ClientApp->State(), ClientApp->ExecutableStructure().nGMChannel, &mainForm);
    dialogs = TLauncherDialogs{&changePwd, &setting, &newAccount, &getBackPwd, &phoneReg};
    ClientApp->AttachDialogs(dialogs);

    QuitAfterFirstPaintIfAsked(&mainForm);
    splash.show();
    mainForm.show();

    // A terminate request made during start-up ends the loop at once.
    const int code = TerminateRequested() ? 0 : app.exec();
    instance.SetRaiseHandler(nullptr);
    ClientApp->SetGameProcessList(nullptr);
    ClientApp->AttachDialogs(TLauncherDialogs{});
    return code;
}
} // namespace

void RequestTerminate()
{
    g_terminate = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TerminateRequested()
{
    return g_terminate;
}

void ClearTerminateRequest()
{
    g_terminate = false;
}

bool CheckArchiveLayerAtStart(const TArchiveCheckFn &check, const TStartupMessageFn &show)
{
    QString why;
    if (check ? check(&why) : CheckArchiveLayer(&why))
        return true;
    Trace(QStringLiteral("解压组件不可用 %1").arg(why));
    const QString caption = QStringLiteral("提示");
    const QString text = QStringLiteral("启动登陆器失败，登陆器已损坏。Code(RARDLL)");
    if (show)
        show(caption, text);
    else
        ShowMessageBox(nullptr, QMessageBox::Critical, caption, text);
    RequestTerminate();
    return false;
}

int RunLauncher(QApplication &app)
{
    // Unit start-up: the archive layer; a failure lets the rest start but ends the message loop at once.
    CheckArchiveLayerAtStart();

    // 1. The identity record, read once; the title comes from it.
    const QString executable = platform::ExecutablePath();
    QString error;
    RecordLocation where;
    const std::optional<TExecutableStructure> record = ReadRecordFile(executable, &error, &where);
    if (!record) {
        // No identity record (a plain build or a damaged copy): end at once, showing nothing.
        Trace(QStringLiteral("读取登陆器信息失败 %1").arg(error));
        return 0;
    }
    TraceRecord(executable, *record, where);
    const QString AppTitle = record->sTitle;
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
    ColorDepthCheck depth = DefaultColorDepthCheck();
    depth.showMessage = ShowColorDepthNotice;
    CheckColorDepth(depth);

    // 5. The controller; the skin unit's reference is the only owning one.
    auto controller = std::make_shared<TuClientApp>(*record);
    TuClientApp *ClientApp = controller.get();
    SetSkinApplication(controller);
    controller.reset();

    // 6. Take the instance name.
    if (!instance.Claim())
        Trace(QStringLiteral("无法登记实例 %1").arg(mutexName));
    Trace(QStringLiteral("登陆器启动 %1").arg(AppTitle));

    // 7-8.
    PinWorkingDirectory();
    AddFirewallException(QLatin1String(kFirewallName), executable);

    // 9-10. Windows and the message loop. The windows go before the controller: their event
    // hooks point at it.
    const int code = RunWindows(app, ClientApp, instance);

    // Shutdown: releasing the skin unit's reference destroys the controller, which saves the settings.
    ReleaseSkinApplication();
    return code;
}

} // namespace vantor
