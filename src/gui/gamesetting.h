#pragma once
// The main window's resolution list and the game settings dialog. The choices live in the
// display values the controller owns.
#include "base/values.h"

#include <QDialog>
#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

class QComboBox;
class QWidget;

namespace Ui {
class TFrmSetting;
}

namespace vantor {

class TuResolutionCombobox;

// Fills one list: the ten entries, ResolutionIndex (put back to 8 when outside 0..9) selected,
// g_sResolution set to its text.
void FillResolutionCombobox(TuResolutionCombobox *combo, TDisplayValues &display);
// Fills every TuResolutionCombobox (exact class) among the window's descendants.
void LoadResolutions(QWidget *mainForm, TDisplayValues &display);
// The list's change handler: the selected entry becomes ResolutionIndex and g_sResolution.
void ResolutionComboboxChange(TuResolutionCombobox *sender, TDisplayValues &display);
// Opens the list when it is closed, closes it when it is open.
void ToggleResolutionList(TuResolutionCombobox *combo);

// The display modes offered by the settings dialog: on this platform the screens' own sizes and
// the common sizes that fit on the largest screen stand in for the display driver's mode list.
std::vector<QSize> CurrentDisplayModes();

// The game settings dialog ("游戏设置"). Created once and reused: the mode list is the one seen at
// creation. OK (Accepted) copies the choices into the display values; Cancel changes nothing.
class TFrmSetting : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSetting(TDisplayValues &display, QWidget *parent = nullptr,
                         const std::vector<QSize> &modes = CurrentDisplayModes());
    ~TFrmSetting() override;

    // Shows the display values: window mode, vertical sync, 3D, and the size "%dx%d" of
    // DispWidth/DispHeight (else "1024x768", else the first entry).
    void LoadConfig();

    Ui::TFrmSetting *Form() const { return ui_.get(); }

    void done(int result) override;

private:
    void FormCloseQuery(int result);
    TDisplayValues &display_;
    std::unique_ptr<Ui::TFrmSetting> ui_;
};

// The settings button's flow without the placement: LoadConfig, run modally, and on OK save the
// settings file at `settingsFile`. Returns the dialog's result.
int RunSettingDialog(TFrmSetting *dialog, const QString &settingsFile, const TAppState &state);

} // namespace vantor
