#pragma once
// Helpers for skin tests: pictures in the skin's picture format, skins from their text form, and a
// controller stand-in that records what the skin controls and the main window hand it.
#include "format/objecttree.h"
#include "gui/iuapplication.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace skintest {

// A PNG of the given size filled with `color` (alpha kept).
QByteArray PngBytes(QSize size, QColor color);
// Picture property data: the graphic class name as a short string, then the graphic.
QByteArray PictureData(const QByteArray &graphic, const QByteArray &className = "TPngImage");
// "{hex}" for the text form.
QString HexBlock(const QByteArray &bytes);

// Parses a text form; fails the test (and returns an empty object) on a syntax error.
vantor::skin::Object ParseSkin(const QString &text);
// Compiles a text form to the binary stream.
QByteArray CompileSkin(const QString &text);

class RecordingHost : public vantor::IuApplication, public vantor::IuMainFormHost {
public:
    QStringList calls;
    vantor::TBoundControls controls;
    vantor::TMainForm *form = nullptr;
    bool checkVer = false;
    // Seen by SetLoginPasswd: the switch's state at the call.
    QList<bool> loginExchangeChecks;

    void StartGame() override;
    void CloseLauncher() override { calls << "CloseLauncher"; }
    void ShowNewAccount() override { calls << "ShowNewAccount"; }
    void ShowChangePassword() override { calls << "ShowChangePassword"; }
    void ShowGetBackPassword() override { calls << "ShowGetBackPassword"; }
    void OpenURL(const QString &address) override { calls << "OpenURL " + address; }
    void ShowSetting() override { calls << "ShowSetting"; }
    void RepairClient() override { calls << "RepairClient"; }
    void ToggleResolutionList() override { calls << "ToggleResolutionList"; }
    void ShowPhoneRegister() override { calls << "ShowPhoneRegister"; }
    void SetLoginPasswd() override;

    void AttachMainForm(vantor::TMainForm *f, const vantor::TBoundControls &c) override
    {
        form = f;
        controls = c;
        calls << "AttachMainForm";
    }
    void Open() override { calls << "Open"; }
    bool CheckVer() const override { return checkVer; }
    void TreeChangeNode(vantor::TuTreeView *, QTreeWidgetItem *) override { calls << "TreeChangeNode"; }
    void TreeMouseDown(vantor::TuTreeView *, Qt::MouseButton, QPoint) override { calls << "TreeMouseDown"; }
    void ServerComboboxChange(vantor::TuServerCombobox *) override { calls << "ServerComboboxChange"; }
    void ResolutionComboboxChange(vantor::TuResolutionCombobox *) override { calls << "ResolutionComboboxChange"; }
    void PhoneLbMouseDown(vantor::TuPhoneBtn *, Qt::MouseButton, QPoint) override { calls << "PhoneLbMouseDown"; }

    // Set by StartGame: whether the start button was enabled during the call.
    bool startEnabledDuringCall = true;
    vantor::TuStartBtton *startButton = nullptr;
    bool throwInStartGame = false;
};

} // namespace skintest
