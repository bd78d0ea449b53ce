/*
 * Implements the presenter that connects the skinned main window's controls to the controller's
 * services. The constructor sets up the phone-code timer, the play sequence's outcome signal and
 * the catalogue's failure signals. It also follows the catalogue with a tree view built from
 * whatever controls are bound at the time. AttachMainForm supplies the controls, and they are
 * cleared when the window is destroyed, so each handler checks each control for null. The status
 * line is every exact TuInfLable child of the main window: a failure arms a click-to-retry there,
 * and the next Print disarms it. Dialogs, the package-run manager and its display are made on
 * first use and then kept.
 */
#include "gui/mainpresenter.h"

#include "account/accountclient.h"
#include "base/monitor.h"
#include "base/trace.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "gui/accountreplies.h"
#include "gui/changepwd.h"
#include "gui/controls.h"
#include "gui/exactclass.h"
#include "gui/gamesetting.h"
#include "gui/mainform.h"
#include "gui/getbackpwd.h"
#include "gui/newaccount.h"
#include "gui/phoneregaccount.h"
#include "gui/prompter.h"
#include "gui/realname.h"
#include "gui/serverselect.h"
#include "gui/servertree.h"
#include "gui/treeview.h"
#include "gui/updatebars.h"
#include "gui/upgradedisplay.h"
#include "install/fileversion.h"
#include "launch/clientenv.h"
#include "launch/gamestart.h"
#include "net/gate/serverlink.h"
#include "platform/registry.h"
#include "update/package/packagerun.h"

#include <QDesktopServices>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace vantor {

// Example: for a window at (100,50) sized 800x600 and a dialog of 301x200, x = 100 + 499/2 = 349
// and y = 50 + 400/2 = 250. A 900-wide dialog gives (800-900)/2 = -50, so x = 50 and the dialog
// sticks out left.
QPoint DialogPosition(const QRect &mainWindow, const QSize &dialog)
{
    // C++ integer division truncates toward zero, as the placement rule wants.
    return QPoint(mainWindow.left() + (mainWindow.width() - dialog.width()) / 2,
                  mainWindow.top() + (mainWindow.height() - dialog.height()) / 2);
}

TMainPresenter::TMainPresenter(TPresenterServices services, QObject *parent)
    : QObject(parent), FServices(std::move(services))
{
    // The phone button's countdown; with no countdown running the deadline has passed.
    FMiniTimer = new QTimer(this);
    FMiniTimer->setInterval(1000);
    // The lambda reads FServices.Clock on every tick, so a clock swapped in later by SetTickClock
    // is used by a countdown already running.
    connect(FMiniTimer, &QTimer::timeout, this,
            [this] { CodeCountdownTick(FControls.PhoneBtn, FPhoneTickCount, FServices.Clock(), FMiniTimer); });
    FPhoneTickCount = FServices.Clock();
    // Without a play sequence, StartGame does nothing and no outcome is ever shown.
    if (FServices.Play)
        connect(FServices.Play, &TPlaySequence::Ended, this, &TMainPresenter::ShowPlayOutcome);
    if (TCatalogueRetrieval *retrieval = FServices.Retrieval) {
        // Both signals carry a success flag, and either failure arms the retry offer; a success
        // leaves the status line as it is.
        for (auto signal : {&TCatalogueRetrieval::CatalogueChecked, &TCatalogueRetrieval::ServerListFinished})
            connect(retrieval, signal, this, [this](bool ok) {
                if (!ok)
                    OfferCatalogueRetry();
            });
        // The view factory reads FControls when FollowCatalogue calls it, not here, so it sees
        // controls attached later by AttachMainForm.
        FollowCatalogue(
            *retrieval,
            [this] {
                TServerTreeView view;
                view.TreeView = FControls.TreeView;
                view.EnableAccountButtons = [this](bool on) { EnableAccountButtons(on); };
                // The pane is held weakly twice, so the callback does nothing once the pane is
                // gone; with no pane, OpenWebPane stays empty.
                if (QPointer<TuWebBrowser> pane = FControls.WebBrowser)
                    view.OpenWebPane = [pane] {
                        if (pane)
                            pane->Navigate(pane->OpenUrl);
                    };
                return view;
            },
            *FServices.State);
    }
}

TMainPresenter::~TMainPresenter()
{
    // The display refers to the manager, whose destructor stops a running worker.
    FDisplay.reset();
    FDownManager.reset();
    // Deleting a null pointer does nothing, so this is harmless when no real-name dialog is open.
    // When one is, it is destroyed here while FServices and the other members still exist.
    delete FRealName.data();
}

// ---- main window

void TMainPresenter::AttachMainForm(TMainForm *form, const TBoundControls &controls)
{
    // A QPointer, so MainForm() returns null once the window is destroyed, and every method that
    // needs the window then returns early.
    FMainWidget = form;
    FControls = controls;
    // The controls die with the window; nothing may reach them afterwards.
    connect(form, &QObject::destroyed, this, [this] { FControls = TBoundControls(); });
}

void TMainPresenter::Open()
{
    // The default account is shown before Opened lets the start-up begin.
    ShowDefaultAccount();
    if (FServices.Opened)
        FServices.Opened();
}

bool TMainPresenter::CheckVer() const
{
    // An unset AtCheckVer counts as false.
    return FServices.AtCheckVer && FServices.AtCheckVer();
}

void TMainPresenter::ShowDefaultAccount()
{
    const QString &account = FServices.State->Login.DefaultAccount;
    // Nothing changes unless there is both an account edit and a non-empty default account; the
    // password edit is emptied along with it.
    if (!FControls.EditID || account.isEmpty())
        return;
    FControls.EditID->SetHelpText(QString());
    FControls.EditID->setText(account);
    if (FControls.EditPW)
        FControls.EditPW->clear();
}

void TMainPresenter::PlaceDialog(QWidget *dialog) const
{
    const QWidget *form = MainForm();
    if (!dialog || !form)
        return;
    // Frame geometry is used, so the window frames count in the centring.
    dialog->move(DialogPosition(form->frameGeometry(), dialog->frameGeometry().size()));
}

// ---- status line and buttons

QList<TuInfLable *> TMainPresenter::StatusLabels() const
{
    QList<TuInfLable *> out;
    if (QWidget *form = MainForm()) {
        // IsExactly excludes subclasses of TuInfLable, so only labels of exactly that class act as
        // the status line; with no main window the list is empty.
        for (TuInfLable *l : form->findChildren<TuInfLable *>())
            if (IsExactly<TuInfLable>(l))
                out << l;
    }
    return out;
}

void TMainPresenter::Print(TMessageType type, const QString &message)
{
    Trace(QStringLiteral("状态[%1] %2").arg(int(type)).arg(message));
    // Whatever comes next replaces the failure the click would have retried.
    DisarmCatalogueRetry();
    // The message type is clamped to 0..2 to pick green, red or yellow, so an out-of-range value
    // takes the nearest end: 5 gives yellow, -1 gives green.
    static const QColor kColours[] = {QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0xFF, 0x00)};
    const QColor colour = kColours[qBound(0, int(type), 2)];
    for (TuInfLable *l : StatusLabels()) {
        l->SetFontColor(colour);
        l->setText(message);
    }
}

void TMainPresenter::MonitorEvent(int code)
{
    // Only the speed event is reported; any other code is ignored.
    if (code == TDMKernelMonitor::kSpeedEvent)
        Print(mtError, QStringLiteral("发现系统速度不正常，请勿使用加速软件"));
}

void TMainPresenter::OfferCatalogueRetry()
{
    FRetryArmed = true;
    for (TuInfLable *l : StatusLabels()) {
        l->setCursor(Qt::PointingHandCursor);
        // This replaces whatever OnMouseDown handler each label had. The call is queued so that
        // RetryCatalogue, which clears OnMouseDown, never clears the handler that is still
        // running.
        l->OnMouseDown = [this](Qt::MouseButton button, QPoint) {
            if (button == Qt::LeftButton && FRetryArmed)
                QMetaObject::invokeMethod(this, &TMainPresenter::RetryCatalogue, Qt::QueuedConnection);
        };
    }
}

void TMainPresenter::DisarmCatalogueRetry()
{
    // This keeps every Print from touching cursors and handlers when no offer stands.
    if (!FRetryArmed)
        return;
    FRetryArmed = false;
    for (TuInfLable *l : StatusLabels()) {
        l->unsetCursor();
        l->OnMouseDown = nullptr;
    }
}

void TMainPresenter::RetryCatalogue()
{
    // Checked again because a Print between the click and the queued call may already have
    // withdrawn the offer.
    if (!FRetryArmed)
        return;
    DisarmCatalogueRetry();
    Trace(QStringLiteral("重新获取服务器列表"));
    TCatalogueRetrieval &retrieval = *FServices.Retrieval;
    // A failed mod-info check first asks the controller to resume its start-up; only if that is
    // unset or returns false is the check repeated here. A failed server list is downloaded again
    // from the mod info's list address.
    switch (retrieval.FailedStage()) {
    case TCatalogueRetrieval::TFailedStage::ModInfo:
        // A check made outside the start-up is simply made again.
        if (!FServices.ResumeStartup || !FServices.ResumeStartup())
            retrieval.CheckServerInfo();
        break;
    case TCatalogueRetrieval::TFailedStage::ServerList:
        retrieval.DownLoadSrvList(FServices.ServerInfo->Modinfo().ServerLstUrl());
        break;
    case TCatalogueRetrieval::TFailedStage::None:
        break;
    }
}

void TMainPresenter::EnableAccountButtons(bool enabled)
{
    QWidget *form = MainForm();
    if (!form)
        return;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // Only these four exact classes are switched; subclasses of them keep their state.
        if (IsExactly<TuStartBtton>(w) || IsExactly<TuGetBackPassButton>(w) || IsExactly<TuRegisterButton>(w) ||
            IsExactly<TuChangePassButton>(w))
            w->setEnabled(enabled);
    }
}

// ---- the start button and the play sequence

void TMainPresenter::StartGame()
{
    if (!FServices.Play)
        return;
    // Missing edits give empty strings, and the play sequence still runs with them.
    FServices.Play->Play(FControls.EditID ? FControls.EditID->text() : QString(),
                         FControls.EditPW ? FControls.EditPW->text() : QString());
}

void TMainPresenter::ShowPlayOutcome(const TPlayOutcome &outcome)
{
    IuPrompter &prompter = *FServices.Prompter;
    switch (outcome.Kind) {
    case TPlayOutcome::NoAccount:
    case TPlayOutcome::NoPassword:
        prompter.Tell(MainForm(), QMessageBox::Critical, QStringLiteral("提示"), outcome.Message);
        return;
    case TPlayOutcome::RealNameWeb:
        if (prompter.Confirm(MainForm(), QStringLiteral("实名认证提示"),
                             QStringLiteral("检测账户未实名认证，确认跳转到网站进行实名认证？\r\n") + outcome.RealUrl))
            OpenURL(outcome.RealUrl);
        return;
    case TPlayOutcome::RealNameDialog:
        ShowRealName();
        return;
    case TPlayOutcome::StartFailed:
        if (outcome.MessageBox)
            prompter.Tell(MainForm(), QMessageBox::Critical, QString::fromUtf8(kGameStartCaption), outcome.Message);
        else
            Print(mtError, outcome.Message);
        return;
    case TPlayOutcome::Started:
        // The signal is emitted before Terminate, so listeners see the process id before the
        // launcher ends.
        emit GameStarted(outcome.ProcessId);
        if (FServices.Terminate)
            FServices.Terminate(); // the client runs: the launcher's work is done
        return;
    case TPlayOutcome::LoginRunning:
    // A login still running or failed shows nothing from here.
    case TPlayOutcome::LoginFailed:
        return;
    }
}

void TMainPresenter::ShowRealName()
{
    // Only one real-name dialog exists at a time; a second request just raises it.
    if (FRealName) {
        FRealName->raise();
        return;
    }
    // Modal without a loop of its own: the login is over when it shows, and its destruction (it
    // goes when it closes) logs the player out.
    auto *dialog = new TFrmRealName(FServices.Account, MainForm());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->SetMessageBox(FServices.Prompter->MessageBox());
    dialog->adjustSize();
    PlaceDialog(dialog);
    FRealName = dialog;
    dialog->show();
}

TFrmRealName *TMainPresenter::RealNameDialog() const
{
    return FRealName.data();
}

void TMainPresenter::CloseLauncher()
{
    const QString text = QStringLiteral("关闭登陆器的同时客户端也将会被关闭，确定执行吗吗？");
    if (!FServices.Prompter->Ask(MainForm(), FServices.Record->sTitle, text))
        return;
    // The gate link is closed first if connected, then the launcher ends; refusing the question
    // changes nothing.
    if (FServices.Link && FServices.Link->Connected())
        FServices.Link->Close();
    if (FServices.Terminate)
        FServices.Terminate();
}

void TMainPresenter::OpenURL(const QString &address)
{
    // Any address the desktop has a handler for (operators use contact links of their own schemes),
    // but never a local file or path: a skin must not make the desktop open or run one.
    QUrl url(address.trimmed());
    // Text without a scheme goes through fromUserInput, which makes a plain host into an http
    // address and an absolute path into a file URL that the check below refuses.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address.trimmed());
    const QString scheme = url.scheme().toLower();
    // Schemes shorter than two letters are refused, which rejects a drive letter parsed as a
    // scheme.
    if (!url.isValid() || scheme.size() < 2 || scheme == QLatin1String("file") || url.isLocalFile()) {
        Trace(QStringLiteral("打开网址被拒绝(本地文件或路径) %1").arg(address));
        return;
    }
    Trace(QStringLiteral("打开网址 %1").arg(url.toString()));
    // Only http and https try the registered browser first; every other scheme, and any failure
    // here, falls through to the desktop handler.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // The registered browser command, as the platform keeps it: the text between the first two quotes.
        platform::Registry reg(platform::RegistryRoot::ClassesRoot);
        const QString command = reg.ReadString(QStringLiteral("HTTP\\Shell\\open\\command"), QString());
        const int q1 = command.indexOf(QLatin1Char('"'));
        const int q2 = q1 < 0 ? -1 : command.indexOf(QLatin1Char('"'), q1 + 1);
        // Example: for a command "C:\Apps\browser.exe" -u "%1", q1 = 0 and q2 is the quote after
        // .exe, so browser is C:\Apps\browser.exe. With no closing quote, mid(-1) takes the rest;
        // with no quote at all, browser is empty.
        const QString browser = q1 < 0 ? QString() : command.mid(q1 + 1, q2 < 0 ? -1 : q2 - q1 - 1);
        if (!browser.isEmpty() && QProcess::startDetached(browser, {url.toString()}))
            return;
    }
    QDesktopServices::openUrl(url);
}

// ---- the dialogs, each made on its first use

TFRMChangePWD *TMainPresenter::ChangePwd()
{
    // Held by QPointer and parented to the main window, so a dialog destroyed with the window is
    // made again on the next call.
    if (!FChangePwd) {
        FChangePwd = new TFRMChangePWD(MainForm());
        FChangePwd->SetAccountClient(FServices.Account);
        FChangePwd->SetMessageBox(FServices.Prompter->MessageBox());
    }
    return FChangePwd;
}

TFrmNewAccount *TMainPresenter::NewAccount()
{
    if (!FNewAccount) {
        FNewAccount = new TFrmNewAccount(MainForm());
        FNewAccount->SetAccountClient(FServices.Account);
        FNewAccount->SetMessageBox(FServices.Prompter->MessageBox());
    }
    return FNewAccount;
}

TfrmGetBackPwd *TMainPresenter::GetBackPwd()
{
    if (!FGetBackPwd) {
        FGetBackPwd = new TfrmGetBackPwd(MainForm());
        FGetBackPwd->SetSender([this](const TRecoveryRequest &r) { return SendGetBackPassWord(r); });
        FGetBackPwd->SetMessageBox(FServices.Prompter->MessageBox());
    }
    return FGetBackPwd;
}

TFrmPhoneRegAccount *TMainPresenter::PhoneReg()
{
    if (!FPhoneReg) {
        FPhoneReg = new TFrmPhoneRegAccount(MainForm());
        FPhoneReg->SetAccountClient(FServices.Account);
        FPhoneReg->SetMessageBox(FServices.Prompter->MessageBox());
        // The lambda reads FServices.Clock at each call, so SetTickClock also reaches a dialog
        // made earlier.
        FPhoneReg->SetTickClock([this] { return FServices.Clock(); });
    }
    return FPhoneReg;
}

QList<QWidget *> TMainPresenter::OpenDialogs() const
{
    return {FChangePwd.data(), FNewAccount.data(), FSetting.data()};
}

void TMainPresenter::ShowNewAccount()
{
    TFrmNewAccount *dialog = NewAccount();
    PlaceDialog(dialog);
    // Re-initialised with the server info on every show, and shown without a modal loop, unlike
    // the password dialogs below, which use exec.
    dialog->Initialize(FServices.ServerInfo);
    dialog->show();
}

void TMainPresenter::ShowChangePassword()
{
    TFRMChangePWD *dialog = ChangePwd();
    PlaceDialog(dialog);
    // Submit is re-enabled before each modal run.
    dialog->EnableSubmit();
    dialog->exec();
}

void TMainPresenter::ShowGetBackPassword()
{
    TfrmGetBackPwd *dialog = GetBackPwd();
    PlaceDialog(dialog);
    dialog->exec();
}

void TMainPresenter::ShowPhoneRegister()
{
    TFrmPhoneRegAccount *dialog = PhoneReg();
    PlaceDialog(dialog);
    dialog->show();
    dialog->raise();
}

void TMainPresenter::ShowSetting()
{
    // The settings dialog is bound to the display state once, when it is made.
    if (!FSetting)
        FSetting = new TFrmSetting(FServices.State->Display, MainForm());
    PlaceDialog(FSetting);
    RunSettingDialog(FSetting, FServices.SettingsFile, *FServices.State); // saves the settings file on OK only
}

void TMainPresenter::HandleAccountReply(const QString &text)
{
    // Dialogs not yet made go in as null targets.
    TAccountReplyTargets targets;
    targets.NewAccount = FNewAccount;
    targets.ChangePwd = FChangePwd;
    targets.GetBackPwd = FGetBackPwd;
    targets.MessageBox = FServices.Prompter->MessageBox();
    vantor::HandleAccountReply(text, FServices.Link->Coder(), targets);
}

// ---- resolution, login mode and the phone button

void TMainPresenter::ToggleResolutionList()
{
    vantor::ToggleResolutionList(FControls.ResolutionCombobox);
}

void TMainPresenter::ResolutionComboboxChange(TuResolutionCombobox *sender)
{
    vantor::ResolutionComboboxChange(sender, FServices.State->Display);
}

void TMainPresenter::SetLoginPasswd()
{
    // The phone button is shown only while password login is off.
    if (FControls.LoginExchange)
        FServices.State->Login.PasswordLogin = FControls.LoginExchange->Check();
    if (FControls.PhoneBtn)
        FControls.PhoneBtn->setVisible(!FServices.State->Login.PasswordLogin);
}

void TMainPresenter::PhoneCodeParam(int nType, const QString &PhoneNumber)
{
    // The countdown starts only for a successful login-code request, and only while the phone
    // button exists.
    FServices.Account->PhoneCodeParam(nType, PhoneNumber, [this, nType](bool ok) {
        if (ok && nType == kCodeTypeLogin && FControls.PhoneBtn)
            StartCodeCountdown(FControls.PhoneBtn, FPhoneTickCount, FServices.Clock(), FMiniTimer);
    });
}

void TMainPresenter::PhoneLbMouseDown(TuPhoneBtn *, Qt::MouseButton, QPoint)
{
    // The account edit's text is sent as the phone number.
    PhoneCodeParam(kCodeTypeLogin, FControls.EditID ? FControls.EditID->text() : QString());
}

void TMainPresenter::SetMiniTimer(bool enabled)
{
    if (enabled)
        FMiniTimer->start();
    else
        FMiniTimer->stop();
}

TRecoverySend TMainPresenter::SendGetBackPassWord(const TRecoveryRequest &request)
{
    Trace(QStringLiteral("找回密码 [%1]").arg(request.Account));
    return vantor::SendGetBackPassWord(*FServices.Link, request);
}

// ---- server tree and combo box

void TMainPresenter::TreeChangeNode(TuTreeView *, QTreeWidgetItem *) {}

void TMainPresenter::TreeMouseDown(TuTreeView *tree, Qt::MouseButton, QPoint pos)
{
    FServices.Select->TreeMouseDown(tree, pos);
}

void TMainPresenter::ServerComboboxChange(TuServerCombobox *sender)
{
    // Passes whether the start-up check is running, so the selector can refuse changes during it.
    FServices.Select->ServerComboboxChange(sender, FServices.AtCheckVer());
}

void TMainPresenter::ConnectSelectedServer()
{
    // Nothing happens without a tree or a selected node.
    if (FControls.TreeView && FControls.TreeView->currentItem())
        FServices.Select->ConnectServerNode(FControls.TreeView->currentItem());
}

// ---- the package run and the update bars

TUpdateBars *TMainPresenter::Bars()
{
    // The bars are made once, with the progress bars bound at that moment.
    if (!FBars)
        FBars = std::make_unique<TUpdateBars>(MainForm(), FControls.CurProgressBar, FControls.AllProgressBar);
    return FBars.get();
}

void TMainPresenter::ResumeAutoConnect()
{
    // The server list that arrived while the tree was disabled did not ask for the first
    // connection; with the tree usable again it is made now, to the server the list selected.
    const TuTreeView *tree = FControls.TreeView;
    TAppState &state = *FServices.State;
    // All four conditions must hold; the flag is only set, and it is not set again while a
    // connection is already pending.
    if (tree && tree->isEnabled() && tree->currentItem() && !FServices.Link->Connected() &&
        !state.AutoConnectPending) {
        Trace(QStringLiteral("更新结束, 自动连接服务器"));
        state.AutoConnectPending = true;
    }
}

void TMainPresenter::OpenDown()
{
    // The manager and display are made once, so the context (client path, addresses, resource
    // version) is fixed at the first call. A null ServerInfo leaves WinUrl and ResVer at their
    // defaults.
    if (!FDownManager) {
        const TExecutableStructure &record = *FServices.Record;
        TDownContext ctx;
        ctx.ClientPath = FServices.State->ClientPath;
        if (FServices.ServerInfo) {
            ctx.WinUrl = FServices.ServerInfo->Modinfo().WinUrl();
            ctx.ResVer = FServices.ServerInfo->Modinfo().resVer;
        }
        ctx.GMChannel = record.nGMChannel;
        ctx.GMNum = record.nGMNum;
        ctx.SignKey = record.sSignKey;
        ctx.FileDescription = [](const QString &path) { return GetFileDescription(path); };
        // Captures copies of the client path and record, so the callback does not read FServices
        // when it runs.
        ctx.WriteReducedEnv = [clientPath = ctx.ClientPath, record] {
            QString error;
            // Only a failed write is traced.
            if (WriteReducedClientEnv(clientPath, record, &error) == TEnvWrite::ewFailed)
                Trace(QStringLiteral("写入环境文件失败 %1").arg(error));
        };
        FDownManager = std::make_unique<TDownManager>(ctx);
        FDisplay = std::make_unique<TUpgradeDisplay>(FDownManager.get());
        connect(FDisplay.get(), &TUpgradeDisplay::Closed, this, [this] {
            // Every status label says what is missing, before the connection's own news.
            if (FDisplay->Failed())
                Print(mtError, TUpgradeDisplay::FailureText(FDisplay->Failures()));
            // Print also withdraws any retry offer before the pending auto-connect is set.
            ResumeAutoConnect();
        });
    }
    // The controls are taken anew on every call, so the display uses the current bound controls.
    TUpgradeControls controls;
    controls.CurBar = FControls.CurProgressBar;
    controls.AllBar = FControls.AllProgressBar;
    controls.Label = FControls.InfLable;
    controls.Tree = FControls.TreeView;
    FDisplay->OpenDown(controls);
}

void TMainPresenter::RepairClient()
{
    // A repair is the same package run as the start-up's.
    OpenDown();
}

} // namespace vantor
