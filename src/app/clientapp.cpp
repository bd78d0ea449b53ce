#include "app/clientapp.h"

#include "account/accountreply.h"
#include "account/changepwd.h"
#include "account/getbackpwd.h"
#include "account/newaccount.h"
#include "app/monitor.h"
#include "app/settings.h"
#include "app/trace.h"
#include "catalogue/retrieval.h"
#include "catalogue/serverinfo.h"
#include "launch/displaysettings.h"
#include "net/serverconnectlist.h"
#include "net/serverlink.h"
#include "platform/registry.h"
#include "ui/controls.h"
#include "ui/exactclass.h"
#include "ui/mainform.h"
#include "ui/splashform.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <QWidget>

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

TuClientApp::TuClientApp(QObject *parent) : QObject(parent), FAsk(DefaultAsk)
{
    net::ServerConnectList(); // the process-wide address cache exists from here on
    LoadSettings();
    LoadExeInfo(ExecutableStructure);
    SelectedServerId = 0;
    FAtCheckVer = true;

    FTimer = new QTimer(this);
    FTimer->setInterval(10);
    FTimer->setSingleShot(false);
    connect(FTimer, &QTimer::timeout, this, &TuClientApp::OnStartupTimer);

    FMiniTimer = new QTimer(this);
    FMiniTimer->setInterval(1000);

    FServerInfo = std::make_unique<TServerInfo>();
    TCatalogueContext catalogue;
    catalogue.ServerInfo = FServerInfo.get();
    catalogue.Print = [this](TMessageType t, const QString &m) { Print(t, m); };
    catalogue.EnableAccountButtons = [this](bool on) { EnableAccountButtons(on); };
    FRetrieval = new TCatalogueRetrieval(std::move(catalogue), this);

    net::TServerLinkContext link;
    link.Print = [this](TMessageType t, const QString &m) { Print(t, m); };
    link.EnableAccountButtons = [this](bool on) { EnableAccountButtons(on); };
    link.AtCheckVer = [this] { return FAtCheckVer; };
    link.AccountReply = [this](const QString &m) { HandleAccountReply(m); };
    FClientSocket = new net::TServerLink(std::move(link), this);

    FMonitor = new TDMKernelMonitor(this);
    connect(FMonitor, &TDMKernelMonitor::MonitorEvent, this, &TuClientApp::MonitorEvent);
}

TuClientApp::~TuClientApp()
{
    SaveSettings();
    // The link and the retrieval point into the catalogue: they go first.
    delete FClientSocket;
    FClientSocket = nullptr;
    delete FRetrieval;
    FRetrieval = nullptr;
    FServerInfo.reset();
}

// ---- catalogue

bool TuClientApp::CheckServerInfo()
{
    return FRetrieval->CheckServerInfo();
}
void TuClientApp::DownLoadSrvList(const QString &Url)
{
    FRetrieval->DownLoadSrvList(Url);
}
void TuClientApp::LoadServerList(const QString &text)
{
    FRetrieval->LoadServerList(text);
}
void TuClientApp::FillServerTree()
{
    FRetrieval->FillServerTree();
}
int TuClientApp::MaxClient() const
{
    return FServerInfo->MaxClient();
}

// ---- display settings

void TuClientApp::LoadResolutions()
{
    vantor::LoadResolutions(MainForm());
}

// ---- gate link

void TuClientApp::ConnectServer(QTreeWidgetItem *node)
{
    FClientSocket->ConnectServer(node);
}

void TuClientApp::HandleAccountReply(const QString &text)
{
    TAccountReplyTargets targets;
    targets.NewAccount = FDialogs.NewAccount;
    targets.ChangePwd = FDialogs.ChangePwd;
    targets.GetBackPwd = FDialogs.GetBackPwd;
    vantor::HandleAccountReply(text, targets);
}

QWidget *TuClientApp::MainForm() const
{
    return FMainWidget.data();
}

QString TuClientApp::Title() const
{
    TExecutableStructure fresh;
    ReadExeInfo(fresh);
    return fresh.sTitle;
}

// ---- settings

QString TuClientApp::GetSettingsFileName() const
{
    return SettingsFileName(AppTitle);
}
void TuClientApp::LoadSettings()
{
    LoadSettingsFrom(GetSettingsFileName());
}
void TuClientApp::SaveSettings()
{
    SaveSettingsTo(GetSettingsFileName());
}

// ---- main window

void TuClientApp::AttachMainForm(TMainForm *form, const TBoundControls &controls)
{
    FMainForm = form;
    FMainWidget = form;
    FControls = controls;
    // The controls die with the window; nothing may reach them afterwards.
    connect(form, &QObject::destroyed, this, [this] {
        FMainForm = nullptr;
        FControls = TBoundControls();
        FRetrieval->Context().TreeView = nullptr;
        FRetrieval->Context().OpenWebPane = nullptr;
    });
    TCatalogueContext &catalogue = FRetrieval->Context();
    catalogue.TreeView = controls.TreeView;
    catalogue.OpenWebPane = nullptr;
    if (TuWebBrowser *web = controls.WebBrowser) {
        QPointer<TuWebBrowser> pane(web);
        catalogue.OpenWebPane = [pane] {
            if (pane)
                pane->Navigate(pane->OpenUrl);
        };
    }
}

void TuClientApp::Open()
{
    FTimer->start();
    ShowDefaultAccount();
}

void TuClientApp::ShowDefaultAccount()
{
    if (!FControls.EditID || DefaultAccount.isEmpty())
        return;
    FControls.EditID->SetHelpText(QString());
    FControls.EditID->setText(DefaultAccount);
    if (FControls.EditPW)
        FControls.EditPW->clear();
}

void TuClientApp::OnStartupTimer()
{
    // The start-up flow: settings, catalogue, then the monitor; the tree takes selections after it.
    FTimer->stop();
    LoadSettings();
    LoadResolutions();
    CheckServerInfo();
    FMonitor->SetActive(true);
    FAtCheckVer = false;
}

// ---- status line

void TuClientApp::Print(TMessageType type, const QString &message)
{
    Trace(QStringLiteral("状态[%1] %2").arg(int(type)).arg(message));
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

// ---- buttons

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
    switch (code) {
    case 10016:
    case 10017:
        Print(mtError, QStringLiteral("发现系统速度不正常，请勿使用加速软件"));
        break;
    case 10018:
    case 10019:
        Print(mtError, QStringLiteral("发现系统内运行有外挂软件"));
        break;
    default:
        break;
    }
}

void TuClientApp::PlaceDialog(QWidget *dialog) const
{
    const QWidget *form = MainForm();
    if (!dialog || !form)
        return;
    dialog->move(DialogPosition(form->frameGeometry(), dialog->frameGeometry().size()));
}

void TuClientApp::CloseLauncher()
{
    const QString text = QStringLiteral("关闭登陆器的同时客户端也将会被关闭，确定执行吗吗？");
    if (!FAsk(MainForm(), AppTitle, text))
        return;
    if (FClientSocket->Connected())
        FClientSocket->Close();
    RequestTerminate();
}

void TuClientApp::OpenURL(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address);
    // Only web and mail addresses are handed on: a skin address must never make the shell run a file.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))) {
        Trace(QStringLiteral("打开网址被拒绝 %1").arg(address));
        return;
    }
    // The registered browser command, as the platform keeps it: the text between the first two quotes.
    platform::Registry reg(platform::RegistryRoot::ClassesRoot);
    const QString command = reg.ReadString(QStringLiteral("HTTP\\Shell\\open\\command"), QString());
    QString browser;
    const int q1 = command.indexOf(QLatin1Char('"'));
    if (q1 >= 0) {
        const int q2 = command.indexOf(QLatin1Char('"'), q1 + 1);
        browser = command.mid(q1 + 1, q2 < 0 ? -1 : q2 - q1 - 1);
    }
    Trace(QStringLiteral("打开网址 %1").arg(url.toString()));
    if (!browser.isEmpty() && QProcess::startDetached(browser, {url.toString()}))
        return;
    QDesktopServices::openUrl(url);
}

// ---- dialogs

void TuClientApp::ShowNewAccount()
{
    if (!FDialogs.NewAccount)
        return;
    PlaceDialog(FDialogs.NewAccount);
    FDialogs.NewAccount->Initializa(FServerInfo.get());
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
    RunSettingDialog(dialog, GetSettingsFileName()); // saves the settings file on OK only
}

void TuClientApp::ToggleResolutionList()
{
    vantor::ToggleResolutionList(FControls.ResolutionCombobox);
}
void TuClientApp::ResolutionComboboxChange(TuResolutionCombobox *sender)
{
    vantor::ResolutionComboboxChange(sender);
}

// ---- server tree and combo box

void TuClientApp::TreeChangeNode(TuTreeView *, QTreeWidgetItem *) {}

void TuClientApp::TreeMouseDown(TuTreeView *tree, Qt::MouseButton button, QPoint pos)
{
    FClientSocket->TreeMouseDown(tree, button, pos);
}

void TuClientApp::ServerComboboxChange(TuServerCombobox *sender)
{
    FClientSocket->ServerComboboxChange(sender);
}

// Operations of the game start, the account service and the updates; their flows come with them.
void TuClientApp::StartGame()
{
    Trace(QStringLiteral("开始游戏"));
}
void TuClientApp::RepairClient() {}
void TuClientApp::ShowPhoneRegister() {}
void TuClientApp::SetLoginPasswd() {}
void TuClientApp::PhoneLbMouseDown(TuPhoneBtn *, Qt::MouseButton, QPoint) {}

} // namespace vantor
