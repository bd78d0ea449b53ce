#pragma once
// The interface through which the skin controls reach the application controller, the process-wide
// skin application reference, and the host interface the main window hands its bound controls to.
//
// The controller (above this library) implements both IuApplication and IuMainFormHost. The skin
// application reference is the only owning reference to the controller: ReleaseSkinApplication()
// at process end destroys it.
#include <QPoint>
#include <QString>

#include <memory>

class QTreeWidgetItem;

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

// The process-wide skin application reference. Controls test it before every call; an empty
// reference makes their clicks do nothing (TuCloseButton then closes its window instead).
void SetSkinApplication(std::shared_ptr<IuApplication> app);
IuApplication *SkinApplication();
// Drops the reference; when it was the last one the controller is destroyed here, and only here
// (an exit() from elsewhere leaves it alone).
void ReleaseSkinApplication();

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
