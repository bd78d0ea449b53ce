#pragma once
// The interface through which the skin controls reach the application, the window's reference to
// it, and the host interface the main window hands its bound controls to.
//
// The main window's presenter implements both IuApplication and IuMainFormHost; the controller that
// owns it lives in `main`, so nothing the process does on its way out (an exit() from a library
// among them) destroys it under its live windows.
#include <QPoint>
#include <QString>


class QTreeWidgetItem;
class QWidget;

namespace vantor {

class TMainForm;
class TuWebBrowser;
class TuCurProgressBar;
class TuAllProgressBar;
class TuInfLable;
class TuStartBtton;
class TuTreeView;
class TuServerCombobox;
class TuResolutionCombobox;
class TuIDEdit;
class TuPWEdit;
class TuPhoneBtn;
class TLoginExchange;

// Eleven operations; every skin control calls exactly one of them when clicked. Keep the order:
// it is the order in which the controls and the controller agree on them.
class IuApplication {
public:
    virtual ~IuApplication() = default;

    virtual void StartGame() = 0;                     // TuStartBtton
    virtual void CloseLauncher() = 0;                 // TuCloseButton
    virtual void ShowNewAccount() = 0;                // TuRegisterButton
    virtual void ShowChangePassword() = 0;            // TuChangePassButton
    virtual void ShowGetBackPassword() = 0;           // TuGetBackPassButton
    virtual void OpenURL(const QString &address) = 0; // TuURLButton, with its own URL
    virtual void ShowSetting() = 0;                   // TuConfigButton
    virtual void RepairClient() = 0;                  // TuRepairButton
    virtual void ToggleResolutionList() = 0;          // TuResolutionButton
    virtual void ShowPhoneRegister() = 0;             // TuPhoneRepairButton
    virtual void SetLoginPasswd() = 0;                // TLoginExchange, after it flipped Check
};

// The application a window's controls call, kept with the window (not owned; null forgets it).
void SetWindowApplication(QWidget *window, IuApplication *app);
// The application of the control's window or of the nearest window above it that has one. Controls
// ask before every call; none makes their clicks do nothing (TuCloseButton then closes its window).
IuApplication *ApplicationOf(const QWidget *control);

// What the main window found in its skin, by exact class, in component order (the last control of
// a class wins). Pointers stay owned by the main window; any of them may be null when the skin has
// no such control.
struct TBoundControls {
    TuWebBrowser *WebBrowser = nullptr;
    QString sHomePage;    // URL of the last TuURLButton with URLKind ukHomePage
    QString sPayPage;     // ... ukPayPage
    QString sContactPage; // ... ukContactPage
    TuCurProgressBar *CurProgressBar = nullptr;
    TuAllProgressBar *AllProgressBar = nullptr;
    TuInfLable *InfLable = nullptr; // the status line
    TuStartBtton *StartBtton = nullptr;
    TuTreeView *TreeView = nullptr;
    TuResolutionCombobox *ResolutionCombobox = nullptr;
    TuIDEdit *EditID = nullptr;
    TuPWEdit *EditPW = nullptr;
    TuPhoneBtn *PhoneBtn = nullptr;
    TLoginExchange *LoginExchange = nullptr;
};

// Implemented by the controller. The main window calls, in this order, once its skin is built:
// AttachMainForm(form, controls); SetLoginPasswd() (IuApplication) once per TLoginExchange in the
// skin; and later, from its creation code, Open(). The event hooks are wired to the controls by the
// main window and are called on the GUI thread.
class IuMainFormHost {
public:
    virtual ~IuMainFormHost() = default;

    virtual void AttachMainForm(TMainForm *form, const TBoundControls &controls) = 0;
    virtual void Open() = 0;

    // FAtCheckVer: while true, the server tree refuses selection changes.
    virtual bool CheckVer() const = 0;

    // Tree change handler; the controller's does nothing, but it is bound all the same.
    virtual void TreeChangeNode(TuTreeView *tree, QTreeWidgetItem *node) = 0;
    // Mouse press on the tree (any button), in tree viewport coordinates.
    virtual void TreeMouseDown(TuTreeView *tree, Qt::MouseButton button, QPoint pos) = 0;
    virtual void ServerComboboxChange(TuServerCombobox *sender) = 0;
    virtual void ResolutionComboboxChange(TuResolutionCombobox *sender) = 0;
    virtual void PhoneLbMouseDown(TuPhoneBtn *sender, Qt::MouseButton button, QPoint pos) = 0;
};

} // namespace vantor
