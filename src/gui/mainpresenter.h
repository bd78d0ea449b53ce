#pragma once
// TMainPresenter: what the main window shows and what its controls set going. It paints the status
// line, enables the account buttons, shows the default account, places and makes the dialogs (each
// on its first use, so none costs anything before the window has painted), runs the phone-code
// countdown and the package run's display, and shows the play sequence's outcomes. The services it
// uses are built and owned by the controller and handed in.
#include "account/playsequence.h"
#include "account/recovery.h"
#include "base/status.h"
#include "base/values.h"
#include "format/exeinfo.h"
#include "gui/countdown.h"
#include "gui/iuapplication.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace vantor {

class IuPrompter;
class TAccountClient;
class TServerInfo;
class TCatalogueRetrieval;
class TuInfLable;
class TFRMChangePWD;
class TFrmSetting;
class TFrmNewAccount;
class TfrmGetBackPwd;
class TFrmPhoneRegAccount;
class TFrmRealName;
class TDownManager;
class TUpgradeDisplay;
class TUpdateBars;
class TServerSelect;
namespace net {
class TServerLink;
}

// Where a dialog goes: centred on the main window, integer division truncating toward zero; it may
// stick out past the main window and the screen.
QPoint DialogPosition(const QRect &mainWindow, const QSize &dialog);

// The controller's services and state the presenter works with; every pointer outlives it.
struct TPresenterServices {
    TAppState *State = nullptr;
    const TExecutableStructure *Record = nullptr;
    const TServerInfo *ServerInfo = nullptr;
    TAccountClient *Account = nullptr;
    net::TServerLink *Link = nullptr;
    TServerSelect *Select = nullptr; // the window's server choices go to the link through it
    TPlaySequence *Play = nullptr;
    IuPrompter *Prompter = nullptr;
    TTickClock Clock;
    QString SettingsFile;
    // While true the server tree refuses selection changes (the start-up runs).
    std::function<bool()> AtCheckVer;
    // The main window is built and opened: the start-up may begin.
    std::function<void()> Opened;
    // Followed from the start: it fills the server tree, and a catalogue that could not be had is
    // offered again on the status line.
    TCatalogueRetrieval *Retrieval = nullptr;
    // After the catalogue ended the start-up: the start-up goes on from there (false: it did not
    // end there).
    std::function<bool()> ResumeStartup;
    // The launcher ends.
    std::function<void()> Terminate;
};

class TMainPresenter : public QObject, public IuApplication, public IuMainFormHost {
    Q_OBJECT
public:
    explicit TMainPresenter(TPresenterServices services, QObject *parent = nullptr);
    ~TMainPresenter() override;

    // ---- IuApplication
    void StartGame() override;
    void CloseLauncher() override;
    void ShowNewAccount() override;
    void ShowChangePassword() override;
    void ShowGetBackPassword() override;
    void OpenURL(const QString &address) override;
    void ShowSetting() override;
    void RepairClient() override;
    void ToggleResolutionList() override;
    void ShowPhoneRegister() override;
    void SetLoginPasswd() override;

    // ---- IuMainFormHost
    void AttachMainForm(TMainForm *form, const TBoundControls &controls) override;
    void Open() override;
    bool CheckVer() const override;
    void TreeChangeNode(TuTreeView *tree, QTreeWidgetItem *node) override;
    void TreeMouseDown(TuTreeView *tree, Qt::MouseButton button, QPoint pos) override;
    void ServerComboboxChange(TuServerCombobox *sender) override;
    void ResolutionComboboxChange(TuResolutionCombobox *sender) override;
    void PhoneLbMouseDown(TuPhoneBtn *sender, Qt::MouseButton button, QPoint pos) override;

    // The main window may be any widget for tests.
    void SetMainWidget(QWidget *form) { FMainWidget = form; }
    QWidget *MainForm() const { return FMainWidget.data(); }
    const TBoundControls &Controls() const { return FControls; }

    // ---- status line
    void Print(TMessageType type, const QString &message);
    void MonitorEvent(int code);
    // After the catalogue could not be had, a click on the status line tries again (the text says
    // so); the next message on the line ends the offer.
    static constexpr char kRetryHint[] = "点击此处重试";
    void OfferCatalogueRetry();
    bool CatalogueRetryOffered() const { return FRetryArmed; }
    void RetryCatalogue();

    void EnableAccountButtons(bool enabled);
    // Centres a dialog on the main window (see DialogPosition).
    void PlaceDialog(QWidget *dialog) const;
    // Shows what a press of the start button came to.
    void ShowPlayOutcome(const TPlayOutcome &outcome);
    // An account reply that came over the login gate, for the dialog it answers.
    void HandleAccountReply(const QString &text);
    // Connects to the server of the tree's selected node, if there is one.
    void ConnectSelectedServer();

    // The package run (the start-up's and the repair button's), its display on the main window.
    void OpenDown();
    // The main window's update bars, for the update flows.
    TUpdateBars *Bars();

    // The phone button's countdown runs (the catalogue's EnabledMini) or stops.
    void SetMiniTimer(bool enabled);
    QTimer *MiniTimer() const { return FMiniTimer; }
    quint32 PhoneTickCount() const { return FPhoneTickCount; }
    void PhoneCodeParam(int nType, const QString &PhoneNumber);
    TRecoverySend SendGetBackPassWord(const TRecoveryRequest &request);

    // The dialogs made so far, to be raised with the launcher (change password, new account,
    // settings); those not yet made are left out.
    QList<QWidget *> OpenDialogs() const;
    // The real-name dialog while it is open.
    TFrmRealName *RealNameDialog() const;
    // The account dialogs, made on the first call.
    TFRMChangePWD *ChangePwd();
    TFrmNewAccount *NewAccount();
    TfrmGetBackPwd *GetBackPwd();
    TFrmPhoneRegAccount *PhoneReg();
    // Times of the phone-code countdowns (tests).
    void SetTickClock(TTickClock clock) { FServices.Clock = std::move(clock); }

signals:
    // The game client was started (the launcher ends next).
    void GameStarted(qint64 processId);

private:
    QList<TuInfLable *> StatusLabels() const;
    void DisarmCatalogueRetry();
    void ShowDefaultAccount();
    void ShowRealName();
    void ResumeAutoConnect();

    TPresenterServices FServices;
    QPointer<QWidget> FMainWidget;
    TBoundControls FControls;
    bool FRetryArmed = false;
    QPointer<TFRMChangePWD> FChangePwd;
    QPointer<TFrmSetting> FSetting;
    QPointer<TFrmNewAccount> FNewAccount;
    QPointer<TfrmGetBackPwd> FGetBackPwd;
    QPointer<TFrmPhoneRegAccount> FPhoneReg;
    QPointer<TFrmRealName> FRealName;
    QTimer *FMiniTimer = nullptr;
    quint32 FPhoneTickCount = 0;
    std::unique_ptr<TDownManager> FDownManager;
    std::unique_ptr<TUpgradeDisplay> FDisplay;
    std::unique_ptr<TUpdateBars> FBars;
};

} // namespace vantor
