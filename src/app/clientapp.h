#pragma once
// TuClientApp: the launcher's one controller. It owns the catalogue, the gate socket, the start-up
// and countdown timers and the process monitor, receives the main window's controls once the skin
// is built, and answers the skin controls through IuApplication. Operations of the subsystems live
// in their own folders; the controller delegates to them.
#include "app/globals.h"
#include "ui/iuapplication.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;

namespace vantor {

class TDMKernelMonitor;

// Where a dialog goes: centred on the main window, integer division truncating toward zero; it may
// stick out past the main window and the screen.
QPoint DialogPosition(const QRect &mainWindow, const QSize &dialog);

// A modal question or notice; replaceable so tests never block. Returns true for Yes/OK.
using TAskFn = std::function<bool(QWidget *parent, const QString &caption, const QString &text)>;

class TuClientApp : public QObject, public IuApplication, public IuMainFormHost {
    Q_OBJECT
public:
    explicit TuClientApp(QObject *parent = nullptr);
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

    // ---- status line
    void Print(TMessageType type, const QString &message);

    // ---- settings file
    QString GetSettingsFileName() const;
    void LoadSettings();
    void SaveSettings();

    void EnableAccountButtons(bool enabled);
    void MonitorEvent(int code);

    // Places a dialog centred on the main window (see DialogPosition).
    void PlaceDialog(QWidget *dialog) const;

    QWidget *MainForm() const;
    // The main window may be any widget for tests and before the skin exists.
    void SetMainWidget(QWidget *form) { FMainWidget = form; }
    QString Title() const;
    TDMKernelMonitor *Monitor() const { return FMonitor; }
    QTimer *StartupTimer() const { return FTimer; }
    bool Connected() const { return FConnected; }

    void SetAsk(TAskFn ask) { FAsk = std::move(ask); }
    // Hook run on the first tick of the start-up timer, after the controller's own steps.
    void SetStartupFlow(std::function<void()> flow) { FStartupFlow = std::move(flow); }

    const TBoundControls &Controls() const { return FControls; }

signals:
    void TerminateRequested();

private:
    void OnStartupTimer();
    void ShowDefaultAccount();

    bool FAtCheckVer = true;
    bool FTryConnecting = false;
    QPointer<QWidget> FMainWidget;
    TMainForm *FMainForm = nullptr;
    QTimer *FTimer = nullptr;
    QTimer *FMiniTimer = nullptr;
    bool FConnected = false;
    TBoundControls FControls;
    TDMKernelMonitor *FMonitor = nullptr;
    TAskFn FAsk;
    std::function<void()> FStartupFlow;
};

} // namespace vantor
