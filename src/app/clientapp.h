#pragma once
// TuClientApp: the launcher's one controller. It owns the launcher's state, the catalogue, the gate
// link, the start-up timer and the process monitor, receives the main window's controls once the
// skin is built, and answers the skin controls through IuApplication. The operations themselves
// live in their subsystems' folders; the controller wires them together.
#include "account/recovery.h"
#include "base/status.h"
#include "base/values.h"
#include "format/exeinfo.h"
#include "gui/countdown.h"
#include "gui/iuapplication.h"
#include "gui/messagebox.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QNetworkAccessManager;

namespace vantor {

class TDMKernelMonitor;
class TuInfLable;
class TServerInfo;
class TCatalogueRetrieval;
class TFrmNewAccount;
class TFRMChangePWD;
class TfrmGetBackPwd;
class TFrmPhoneRegAccount;
class TFrmRealName;
class TAccountClient;
struct TLoginOutcome;
class TStartupFlow;
class TServerSelect;
namespace net {
class TServerLink;
}

// The dialogs created at start-up after the main window; owned by whoever created them.
struct TLauncherDialogs {
    TFRMChangePWD *ChangePwd = nullptr;
    QDialog *Setting = nullptr;
    TFrmNewAccount *NewAccount = nullptr;
    TfrmGetBackPwd *GetBackPwd = nullptr;
    TFrmPhoneRegAccount *PhoneReg = nullptr;
};

// Where a dialog goes: centred on the main window, integer division truncating toward zero; it may
// stick out past the main window and the screen.
QPoint DialogPosition(const QRect &mainWindow, const QSize &dialog);

// A modal question or notice; replaceable so tests never block. Returns true for Yes/OK.
using TAskFn = std::function<bool(QWidget *parent, const QString &caption, const QString &text)>;

class TuClientApp : public QObject, public IuApplication, public IuMainFormHost {
    Q_OBJECT
public:
    // `record` is the launcher's identity record, read once at start-up.
    explicit TuClientApp(const TExecutableStructure &record, QObject *parent = nullptr);
    ~TuClientApp() override;

    // ---- IuApplication
    void StartGame() override;
    void CloseLauncher() override;
    void ShowNewAccount() override;
    void ShowChangePassword() override;
    void ShowGetBackPassword() override;
    void OpenURL(const QString &address) override;
    void ShowSetting() override;
    void RepairClient() override;
    // The phone-code countdown of the main window runs (the catalogue's EnabledMini) or stops.
    void SetMiniTimer(bool enabled);
    void ToggleResolutionList() override;
    void ShowPhoneRegister() override;
    void SetLoginPasswd() override;

    // ---- IuMainFormHost
    void AttachMainForm(TMainForm *form, const TBoundControls &controls) override;
    void Open() override;
    bool CheckVer() const override { return FAtCheckVer; }
    void TreeChangeNode(TuTreeView *tree, QTreeWidgetItem *node) override;
    void TreeMouseDown(TuTreeView *tree, Qt::MouseButton button, QPoint pos) override;
    void ServerComboboxChange(TuServerCombobox *sender) override;
    void ResolutionComboboxChange(TuResolutionCombobox *sender) override;
    void PhoneLbMouseDown(TuPhoneBtn *sender, Qt::MouseButton button, QPoint pos) override;

    // ---- state
    TAppState &State() { return FState; }
    const TExecutableStructure &ExecutableStructure() const { return FRecord; }
    QString Title() const { return FRecord.sTitle; }

    // ---- status line
    void Print(TMessageType type, const QString &message);
    // After the catalogue could not be had, a click on the status line tries again (the text
    // says so); the next message on the line ends the offer.
    static constexpr char kRetryHint[] = "点击此处重试";
    bool CatalogueRetryOffered() const { return FRetryArmed; }
    void RetryCatalogue();

    // ---- settings file
    QString GetSettingsFileName() const;
    void LoadSettings();
    void SaveSettings();

    void EnableAccountButtons(bool enabled);

    // ---- catalogue retrieval and the server tree
    TServerInfo *ServerInfo() const { return FServerInfo.get(); }
    TCatalogueRetrieval *Retrieval() const { return FRetrieval; }
    // The launcher's one network access for documents and downloads.
    QNetworkAccessManager *Network() const { return FNetwork.get(); }
    int MaxClient() const;

    // ---- the login-gate link
    void ConnectServer(QTreeWidgetItem *node);
    net::TServerLink *Link() const { return FClientSocket; }
    void HandleAccountReply(const QString &text);

    // The dialogs' operations and message boxes are wired here.
    void AttachDialogs(const TLauncherDialogs &dialogs);
    void MonitorEvent(int code);

    // Places a dialog centred on the main window (see DialogPosition).
    void PlaceDialog(QWidget *dialog) const;

    QWidget *MainForm() const;
    // The main window may be any widget for tests and before the skin exists.
    void SetMainWidget(QWidget *form) { FMainWidget = form; }
    TDMKernelMonitor *Monitor() const { return FMonitor; }
    QTimer *StartupTimer() const { return FTimer; }

    void SetAsk(TAskFn ask) { FAsk = std::move(ask); }
    // Every modal message box of the controller and its dialogs goes through these (tests replace
    // them so nothing blocks).
    void SetMessageBox(TMessageBoxFn box) { FMessageBox = std::move(box); }
    // The running game clients this launcher started (the splash window keeps and reaps them).
    void SetGameProcessList(QStringList *list) { FGameProcessList = list; }
    void SetConfirm(TConfirmFn confirm) { FConfirm = std::move(confirm); }

    // ---- account service
    TAccountClient *Account() const { return FAccount; }
    // One login; a verified one calls StartGame again, an unverified one leads to real-name
    // verification (the service's page or the dialog).
    void LoginParam(const QString &Account, const QString &Password);
    // Asks for a phone code; a successful login code (kCodeTypeLogin) starts the phone button's countdown.
    void PhoneCodeParam(int nType, const QString &PhoneNumber);
    // Hands a recovery request to the connected server's login gate.
    TRecoverySend SendGetBackPassWord(const TRecoveryRequest &request);
    // The real-name dialog while it is open.
    TFrmRealName *RealNameDialog() const;

    // ---- the phone button's countdown
    QTimer *MiniTimer() const { return FMiniTimer; }
    quint32 PhoneTickCount() const { return FPhoneTickCount; }
    void SetTickClock(TTickClock clock) { FClock = std::move(clock); }

    const TBoundControls &Controls() const { return FControls; }

    // ---- the start-up flow (startupflow.h): client folder, catalogue, packages, shortcut
    TStartupFlow *StartupFlow() const { return FStartupFlow; }
    // The flow has ended: the tree and the server list take selections from now on.
    void EndStartup();

signals:
    // The start-up flow has run to its end (the catalogue check included).
    void StartupFinished();
    // The game start found the player logged in and goes on past the login.
    void GameStartContinued();
    // The game client was started (the launcher ends next).
    void GameStarted(qint64 processId);

private:
    void OnStartupTimer();
    void ShowDefaultAccount();
    // The controller's box for the dialogs' use.
    TMessageBoxFn MessageBoxFn();
    void OnLoginReply(const TLoginOutcome &outcome);
    void ShowRealName();
    void OnMiniTimer();
    // The game start after the login: the steps that check the selection and the client, write the
    // start values and start the game join here. Reached only with UserId set.
    void ContinueGameStart();
    QList<TuInfLable *> StatusLabels() const;
    void ArmCatalogueRetry();
    void DisarmCatalogueRetry();

    TExecutableStructure FRecord;
    TAppState FState;
    bool FAtCheckVer = true;
    QPointer<QWidget> FMainWidget;
    TMainForm *FMainForm = nullptr;
    QTimer *FTimer = nullptr;
    TBoundControls FControls;
    TDMKernelMonitor *FMonitor = nullptr;
    std::unique_ptr<QNetworkAccessManager> FNetwork;
    std::unique_ptr<TServerInfo> FServerInfo;
    TCatalogueRetrieval *FRetrieval = nullptr;
    net::TServerLink *FClientSocket = nullptr;
    TServerSelect *FServerSelect = nullptr; // the link's child
    TLauncherDialogs FDialogs;
    TAskFn FAsk;
    TMessageBoxFn FMessageBox;
    QStringList *FGameProcessList = nullptr;
    TConfirmFn FConfirm;
    TAccountClient *FAccount = nullptr;
    bool FLoginRunning = false;
    QPointer<TFrmRealName> FRealName;
    QTimer *FMiniTimer = nullptr;
    quint32 FPhoneTickCount = 0;
    TTickClock FClock;
    TStartupFlow *FStartupFlow = nullptr;
    bool FRetryArmed = false;
};

} // namespace vantor
