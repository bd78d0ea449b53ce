#include "app/clientapp.h"

#include "account/accountclient.h"
#include "app/startup.h"
#include "app/startupflow.h"
#include "base/monitor.h"
#include "base/settings.h"
#include "base/trace.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "gui/accountreplies.h"
#include "gui/changepwd.h"
#include "gui/controls.h"
#include "gui/exactclass.h"
#include "gui/gamesetting.h"
#include "gui/getbackpwd.h"
#include "gui/mainform.h"
#include "gui/newaccount.h"
#include "gui/phoneregaccount.h"
#include "gui/realname.h"
#include "gui/serverselect.h"
#include "gui/servertree.h"
#include "launch/gamestart.h"
#include "net/gate/serverconnectlist.h"
#include "net/gate/serverlink.h"
#include "platform/machine.h"
#include "platform/registry.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QUrl>

namespace vantor {

QPoint DialogPosition(const QRect &mainWindow, const QSize &dialog)
{
    // C++ integer division truncates toward zero, as the placement rule wants.
    return QPoint(mainWindow.left() + (mainWindow.width() - dialog.width()) / 2,
                  mainWindow.top() + (mainWindow.height() - dialog.height()) / 2);
}

namespace {
bool DefaultAsk(QWidget *parent, const QString &caption, const QString &text)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}
} // namespace

TuClientApp::TuClientApp(const TExecutableStructure &record, QObject *parent)
    : QObject(parent), FRecord(record), FAsk(DefaultAsk), FConfirm(ConfirmOkCancel), FClock(platform::TickCount)
{
    net::ServerConnectList(); // the process-wide address cache exists from here on
    // The display choices stored now win over the defaults a server list brings later.
    std::optional<TStoredDisplay> storedDisplay;
    if (LoadSettingsFrom(GetSettingsFileName(), FState))
        storedDisplay =
            TStoredDisplay{FState.Display.DispFullScreen, FState.Display.DispVBlank, FState.Display.ResolutionIndex};

    FTimer = new QTimer(this);
    FTimer->setInterval(10);
    connect(FTimer, &QTimer::timeout, this, &TuClientApp::OnStartupTimer);

    FNetwork = std::make_unique<QNetworkAccessManager>();
    FServerInfo = std::make_unique<TServerInfo>();
    TCatalogueContext catalogue;
    catalogue.ServerInfo = FServerInfo.get();
    catalogue.Addresses = {FRecord.ServerListURL, FRecord.ServerListURL2, FRecord.ServerListURL3};
    catalogue.Print = [this](TMessageType t, const QString &m) { Print(t, m); };
    catalogue.FailureHint = QString::fromUtf8(kRetryHint);
    FRetrieval = new TCatalogueRetrieval(std::move(catalogue), FNetwork.get(), this);
    connect(FRetrieval, &TCatalogueRetrieval::DisplayDefaultsLoaded, this,
            [this, storedDisplay](const TDisplayDefaults &defaults) {
                FState.Display = ApplyDisplayDefaults(FState.Display, defaults, storedDisplay);
            });
    // A catalogue that could not be had is offered again on the status line.
    connect(FRetrieval, &TCatalogueRetrieval::CatalogueChecked, this, [this](bool ok) {
        if (!ok)
            ArmCatalogueRetry();
    });
    connect(FRetrieval, &TCatalogueRetrieval::ServerListFinished, this, [this](bool ok) {
        if (!ok)
            ArmCatalogueRetry();
    });
    FollowCatalogue(
        *FRetrieval,
        [this] {
            TServerTreeView view;
            view.TreeView = FControls.TreeView;
            view.EnableAccountButtons = [this](bool on) { EnableAccountButtons(on); };
            if (QPointer<TuWebBrowser> pane = FControls.WebBrowser)
                view.OpenWebPane = [pane] {
                    if (pane)
                        pane->Navigate(pane->OpenUrl);
                };
            return view;
        },
        FState);

    net::TServerLinkContext link;
    link.Print = [this](TMessageType t, const QString &m) { Print(t, m); };
    link.EnableAccountButtons = [this](bool on) { EnableAccountButtons(on); };
    link.AtCheckVer = [this] { return FAtCheckVer; };
    link.AccountReply = [this](const QString &m) { HandleAccountReply(m); };
    link.Selected = &FState.Server;
    link.Activated = ActivateServerEntry;
    FClientSocket = new net::TServerLink(std::move(link), this);

    FMonitor = new TDMKernelMonitor(this);
    connect(FMonitor, &TDMKernelMonitor::MonitorEvent, this, &TuClientApp::MonitorEvent);

    FAccount = new TAccountClient(FRecord, FState, FNetwork.get(), this);
    FAccount->SetNotify([this](const TNotice &n) { ShowNotice(FMessageBox, MainForm(), n); });

    // The phone button's countdown; with no countdown running the deadline has passed.
    FMiniTimer = new QTimer(this);
    FMiniTimer->setInterval(1000);
    connect(FMiniTimer, &QTimer::timeout, this, &TuClientApp::OnMiniTimer);
    FPhoneTickCount = FClock();

    FStartupFlow = new TStartupFlow(*this, this);
}

TuClientApp::~TuClientApp()
{
    SaveSettings();
    // The account client works on the state; its requests end unanswered here.
    delete FAccount;
    FAccount = nullptr;
    // The link and the retrieval point into the catalogue: they go first.
    delete FClientSocket;
    FClientSocket = nullptr;
    delete FStartupFlow; // stops a running package worker
    FStartupFlow = nullptr;
    delete FRetrieval;
    FRetrieval = nullptr;
    FServerInfo.reset();
}

int TuClientApp::MaxClient() const
{
    return FServerInfo->MaxClient();
}

void TuClientApp::ConnectServer(QTreeWidgetItem *node)
{
    ConnectServerNode(*FClientSocket, node);
}

void TuClientApp::HandleAccountReply(const QString &text)
{
    TAccountReplyTargets targets;
    targets.NewAccount = FDialogs.NewAccount;
    targets.ChangePwd = FDialogs.ChangePwd;
    targets.GetBackPwd = FDialogs.GetBackPwd;
    targets.MessageBox = MessageBoxFn();
    vantor::HandleAccountReply(text, targets);
}

QWidget *TuClientApp::MainForm() const
{
    return FMainWidget.data();
}

// ---- settings

QString TuClientApp::GetSettingsFileName() const
{
    return SettingsFileName(Title());
}
void TuClientApp::LoadSettings()
{
    LoadSettingsFrom(GetSettingsFileName(), FState);
}
void TuClientApp::SaveSettings()
{
    SaveSettingsTo(GetSettingsFileName(), FState);
}

// ---- main window and the start-up flow

void TuClientApp::AttachMainForm(TMainForm *form, const TBoundControls &controls)
{
    FMainForm = form;
    FMainWidget = form;
    FControls = controls;
    // The controls die with the window; nothing may reach them afterwards.
    connect(form, &QObject::destroyed, this, [this] {
        FMainForm = nullptr;
        FControls = TBoundControls();
    });
}

void TuClientApp::Open()
{
    FTimer->start();
    ShowDefaultAccount();
}

void TuClientApp::ShowDefaultAccount()
{
    const QString &account = FState.Login.DefaultAccount;
    if (!FControls.EditID || account.isEmpty())
        return;
    FControls.EditID->SetHelpText(QString());
    FControls.EditID->setText(account);
    if (FControls.EditPW)
        FControls.EditPW->clear();
}

void TuClientApp::OnStartupTimer()
{
    FTimer->stop();
    FStartupFlow->Run();
}

void TuClientApp::EndStartup()
{
    if (!FAtCheckVer)
        return;
    FAtCheckVer = false;
    emit StartupFinished();
}

// ---- status line and buttons

QList<TuInfLable *> TuClientApp::StatusLabels() const
{
    QList<TuInfLable *> out;
    if (QWidget *form = MainForm()) {
        for (TuInfLable *l : form->findChildren<TuInfLable *>())
            if (IsExactly<TuInfLable>(l))
                out << l;
    }
    return out;
}

void TuClientApp::ArmCatalogueRetry()
{
    FRetryArmed = true;
    for (TuInfLable *l : StatusLabels()) {
        l->setCursor(Qt::PointingHandCursor);
        l->OnMouseDown = [this](Qt::MouseButton button, QPoint) {
            if (button == Qt::LeftButton && FRetryArmed)
                QMetaObject::invokeMethod(this, &TuClientApp::RetryCatalogue, Qt::QueuedConnection);
        };
    }
}

void TuClientApp::DisarmCatalogueRetry()
{
    if (!FRetryArmed)
        return;
    FRetryArmed = false;
    for (TuInfLable *l : StatusLabels()) {
        l->unsetCursor();
        l->OnMouseDown = nullptr;
    }
}

void TuClientApp::RetryCatalogue()
{
    if (!FRetryArmed)
        return;
    DisarmCatalogueRetry();
    Trace(QStringLiteral("重新获取服务器列表"));
    switch (FRetrieval->FailedStage()) {
    case TCatalogueRetrieval::TFailedStage::ModInfo:
        // The start-up flow goes on from where the catalogue stopped it; a check made outside
        // the flow is simply made again.
        if (!FStartupFlow->RetryCatalogue())
            FRetrieval->CheckServerInfo();
        break;
    case TCatalogueRetrieval::TFailedStage::ServerList:
        FRetrieval->DownLoadSrvList(FServerInfo->Modinfo().ServerLstUrl());
        break;
    case TCatalogueRetrieval::TFailedStage::None:
        break;
    }
}

void TuClientApp::Print(TMessageType type, const QString &message)
{
    Trace(QStringLiteral("状态[%1] %2").arg(int(type)).arg(message));
    // Whatever comes next replaces the failure the click would have retried.
    DisarmCatalogueRetry();
    QWidget *form = MainForm();
    if (!form)
        return;
    static const QColor kColours[] = {QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0xFF, 0x00)};
    const QColor colour = kColours[qBound(0, int(type), 2)];
    for (TuInfLable *l : form->findChildren<TuInfLable *>()) {
        if (!IsExactly<TuInfLable>(l))
            continue;
        l->SetFontColor(colour);
        l->setText(message);
    }
}

void TuClientApp::EnableAccountButtons(bool enabled)
{
    QWidget *form = MainForm();
    if (!form)
        return;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (IsExactly<TuStartBtton>(w) || IsExactly<TuGetBackPassButton>(w) || IsExactly<TuRegisterButton>(w) ||
            IsExactly<TuChangePassButton>(w))
            w->setEnabled(enabled);
    }
}

void TuClientApp::MonitorEvent(int code)
{
    if (code == TDMKernelMonitor::kSpeedEvent)
        Print(mtError, QStringLiteral("发现系统速度不正常，请勿使用加速软件"));
}

void TuClientApp::PlaceDialog(QWidget *dialog) const
{
    const QWidget *form = MainForm();
    if (!dialog || !form)
        return;
    dialog->move(DialogPosition(form->frameGeometry(), dialog->frameGeometry().size()));
}

// ---- skin control operations

void TuClientApp::CloseLauncher()
{
    const QString text = QStringLiteral("关闭登陆器的同时客户端也将会被关闭，确定执行吗吗？");
    if (!FAsk(MainForm(), Title(), text))
        return;
    if (FClientSocket->Connected())
        FClientSocket->Close();
    RequestTerminate();
}

void TuClientApp::OpenURL(const QString &address)
{
    // Any address the desktop has a handler for (operators use contact links of their own
    // schemes), but never a local file or path: a skin must not make the desktop open or run one.
    QUrl url(address.trimmed());
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.size() < 2 || scheme == QLatin1String("file") || url.isLocalFile()) {
        Trace(QStringLiteral("打开网址被拒绝(本地文件或路径) %1").arg(address));
        return;
    }
    Trace(QStringLiteral("打开网址 %1").arg(url.toString()));
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // The registered browser command, as the platform keeps it: the text between the first two quotes.
        platform::Registry reg(platform::RegistryRoot::ClassesRoot);
        const QString command = reg.ReadString(QStringLiteral("HTTP\\Shell\\open\\command"), QString());
        const int q1 = command.indexOf(QLatin1Char('"'));
        const int q2 = q1 < 0 ? -1 : command.indexOf(QLatin1Char('"'), q1 + 1);
        const QString browser = q1 < 0 ? QString() : command.mid(q1 + 1, q2 < 0 ? -1 : q2 - q1 - 1);
        if (!browser.isEmpty() && QProcess::startDetached(browser, {url.toString()}))
            return;
    }
    QDesktopServices::openUrl(url);
}

void TuClientApp::ShowNewAccount()
{
    if (!FDialogs.NewAccount)
        return;
    PlaceDialog(FDialogs.NewAccount);
    FDialogs.NewAccount->Initialize(FServerInfo.get());
    FDialogs.NewAccount->show();
}

void TuClientApp::ShowChangePassword()
{
    if (!FDialogs.ChangePwd)
        return;
    PlaceDialog(FDialogs.ChangePwd);
    FDialogs.ChangePwd->EnableSubmit();
    FDialogs.ChangePwd->exec();
}

void TuClientApp::ShowGetBackPassword()
{
    if (!FDialogs.GetBackPwd)
        return;
    PlaceDialog(FDialogs.GetBackPwd);
    FDialogs.GetBackPwd->exec();
}

void TuClientApp::ShowSetting()
{
    auto *dialog = qobject_cast<TFrmSetting *>(FDialogs.Setting);
    if (!dialog)
        return;
    PlaceDialog(dialog);
    RunSettingDialog(dialog, GetSettingsFileName(), FState); // saves the settings file on OK only
}

void TuClientApp::ToggleResolutionList()
{
    vantor::ToggleResolutionList(FControls.ResolutionCombobox);
}
void TuClientApp::ResolutionComboboxChange(TuResolutionCombobox *sender)
{
    vantor::ResolutionComboboxChange(sender, FState.Display);
}

// ---- server tree and combo box

void TuClientApp::TreeChangeNode(TuTreeView *, QTreeWidgetItem *) {}

void TuClientApp::TreeMouseDown(TuTreeView *tree, Qt::MouseButton, QPoint pos)
{
    vantor::TreeMouseDown(*FClientSocket, tree, pos);
}

void TuClientApp::ServerComboboxChange(TuServerCombobox *sender)
{
    vantor::ServerComboboxChange(*FClientSocket, sender);
}

// ---- game start and the account service

TMessageBoxFn TuClientApp::MessageBoxFn()
{
    // Read at call time, so a box set later applies too.
    return [this](QWidget *p, QMessageBox::Icon i, const QString &t, const QString &x) {
        FMessageBox ? FMessageBox(p, i, t, x) : ShowMessageBox(p, i, t, x);
    };
}

void TuClientApp::StartGame()
{
    Trace(QStringLiteral("开始游戏"));
    if (!FState.Login.UserId.isEmpty()) {
        ContinueGameStart();
        return;
    }
    if (FLoginRunning) {
        Trace(QStringLiteral("登录进行中"));
        return;
    }
    // Not logged in: log in with the typed texts, untrimmed.
    const QString account = FControls.EditID ? FControls.EditID->text() : QString();
    const QString password = FControls.EditPW ? FControls.EditPW->text() : QString();
    FState.Login.DefaultAccount = account;
    const auto error = [this](const QString &text) {
        ShowNotice(FMessageBox, MainForm(), TNotice{TNoticeIcon::Error, QStringLiteral("提示"), text});
    };
    if (account.isEmpty())
        return error(QStringLiteral("用户名不能为空！"));
    if (password.isEmpty())
        return error(QStringLiteral("密码不能为空！"));
    LoginParam(account, password);
}

void TuClientApp::ContinueGameStart()
{
    Trace(QStringLiteral("已登录，继续启动游戏"));
    emit GameStartContinued();
    const TServerInfo &info = *FServerInfo;
    const TStartCatalogue catalogue{info.ResFolder(),      info.EnabledMini(),   info.ClientType(),
                                    info.AutoClientType(), info.AssistantKind(), info.MaxClient()};
    const TGameStartResult result =
        StartGameClient(FState, FRecord, catalogue, FGameProcessList ? int(FGameProcessList->size()) : 0);
    if (result.Started()) {
        if (FGameProcessList)
            FGameProcessList->append(QString::number(result.ProcessId));
        emit GameStarted(result.ProcessId);
        RequestTerminate(); // the client runs: the launcher's work is done
        return;
    }
    if (result.MessageBox)
        ShowNotice(FMessageBox, MainForm(),
                   TNotice{TNoticeIcon::Error, QString::fromUtf8(kGameStartCaption), result.Message});
    else
        Print(mtError, result.Message);
}

void TuClientApp::LoginParam(const QString &Account, const QString &Password)
{
    FLoginRunning = true;
    FAccount->LoginParam(Account, Password, [this](const TLoginOutcome &outcome) { OnLoginReply(outcome); });
}

void TuClientApp::OnLoginReply(const TLoginOutcome &outcome)
{
    FLoginRunning = false;
    switch (outcome.Step) {
    case TLoginOutcome::Verified:
        StartGame();
        return;
    case TLoginOutcome::RealNameWeb:
        if (FConfirm(MainForm(), QStringLiteral("实名认证提示"),
                     QStringLiteral("检测账户未实名认证，确认跳转到网站进行实名认证？\r\n") + outcome.RealUrl))
            OpenURL(outcome.RealUrl);
        FAccount->ForgetLogin(); // OK or Cancel: logged out
        return;
    case TLoginOutcome::RealNameDialog:
        ShowRealName();
        return;
    case TLoginOutcome::NoUserId:
        Trace(QStringLiteral("登录应答没有用户编号"));
        return;
    case TLoginOutcome::Failed:
    case TLoginOutcome::VerifiedWithoutExt:
        return;
    }
}

void TuClientApp::ShowRealName()
{
    if (FRealName) {
        FRealName->raise();
        return;
    }
    // Modal without a loop of its own: the login is over when it shows, and its destruction
    // (it goes when it closes) logs the player out.
    auto *dialog = new TFrmRealName(FAccount, MainForm());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->SetMessageBox(MessageBoxFn());
    dialog->adjustSize();
    PlaceDialog(dialog);
    FRealName = dialog;
    dialog->show();
}

TFrmRealName *TuClientApp::RealNameDialog() const
{
    return FRealName.data();
}

void TuClientApp::PhoneCodeParam(int nType, const QString &PhoneNumber)
{
    FAccount->PhoneCodeParam(nType, PhoneNumber, [this, nType](bool ok) {
        if (ok && nType == kCodeTypeLogin && FControls.PhoneBtn)
            StartCodeCountdown(FControls.PhoneBtn, FPhoneTickCount, FClock(), FMiniTimer);
    });
}

void TuClientApp::OnMiniTimer()
{
    CodeCountdownTick(FControls.PhoneBtn, FPhoneTickCount, FClock(), FMiniTimer);
}

void TuClientApp::PhoneLbMouseDown(TuPhoneBtn *, Qt::MouseButton, QPoint)
{
    PhoneCodeParam(kCodeTypeLogin, FControls.EditID ? FControls.EditID->text() : QString());
}

void TuClientApp::SetLoginPasswd()
{
    if (FControls.LoginExchange)
        FState.Login.PasswordLogin = FControls.LoginExchange->Check();
    if (FControls.PhoneBtn)
        FControls.PhoneBtn->setVisible(!FState.Login.PasswordLogin);
}

TRecoverySend TuClientApp::SendGetBackPassWord(const TRecoveryRequest &request)
{
    Trace(QStringLiteral("找回密码 [%1]").arg(request.Account));
    return vantor::SendGetBackPassWord(*FClientSocket, request);
}

void TuClientApp::AttachDialogs(const TLauncherDialogs &dialogs)
{
    FDialogs = dialogs;
    const TMessageBoxFn box = MessageBoxFn();
    if (FDialogs.NewAccount) {
        FDialogs.NewAccount->SetAccountClient(FAccount);
        FDialogs.NewAccount->SetMessageBox(box);
    }
    if (FDialogs.ChangePwd) {
        FDialogs.ChangePwd->SetAccountClient(FAccount);
        FDialogs.ChangePwd->SetMessageBox(box);
    }
    if (FDialogs.GetBackPwd) {
        FDialogs.GetBackPwd->SetSender([this](const TRecoveryRequest &r) { return SendGetBackPassWord(r); });
        FDialogs.GetBackPwd->SetMessageBox(box);
    }
    if (FDialogs.PhoneReg) {
        FDialogs.PhoneReg->SetAccountClient(FAccount);
        FDialogs.PhoneReg->SetMessageBox(box);
        FDialogs.PhoneReg->SetTickClock([this] { return FClock(); });
    }
}

void TuClientApp::ShowPhoneRegister()
{
    if (!FDialogs.PhoneReg)
        return;
    PlaceDialog(FDialogs.PhoneReg);
    FDialogs.PhoneReg->show();
    FDialogs.PhoneReg->raise();
}

void TuClientApp::RepairClient()
{
    FStartupFlow->OpenDown();
}

void TuClientApp::SetMiniTimer(bool enabled)
{
    if (enabled)
        FMiniTimer->start();
    else
        FMiniTimer->stop();
}

} // namespace vantor
