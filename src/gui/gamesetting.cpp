/*
 * Fills and tracks the main window's resolution lists and runs the game settings dialog; both
 * write into the TDisplayValues the caller passes by reference. The resolution lists are filled
 * from ResolutionTexts and kept in step by their change handler. The dialog is built with a fixed
 * mode list, shows the current values in LoadConfig, and copies them back only on Accepted,
 * through done and FormCloseQuery. RunSettingDialog runs LoadConfig before exec and saves the
 * settings file only after OK.
 */
#include "gui/gamesetting.h"

#include "base/settings.h"
#include "base/trace.h"
#include "gui/controls.h"
#include "gui/exactclass.h"
#include "launch/displaysettings.h"
#include "ui_gamesetting.h"

#include <QGuiApplication>
#include <QScreen>

namespace vantor {

void FillResolutionCombobox(TuResolutionCombobox *combo, TDisplayValues &display)
{
    if (!combo)
        return;
    const QStringList &texts = ResolutionTexts();
    combo->clear();
    combo->addItems(texts);
    // An index outside the texts, such as -1 or one equal to texts.size(), is replaced by
    // kDefaultResolutionIndex before it selects an entry and before the at() below reads it.
    if (display.ResolutionIndex < 0 || display.ResolutionIndex >= texts.size())
        display.ResolutionIndex = kDefaultResolutionIndex;
    combo->setCurrentIndex(display.ResolutionIndex);
    display.g_sResolution = texts.at(display.ResolutionIndex);
}

void LoadResolutions(QWidget *mainForm, TDisplayValues &display)
{
    if (!mainForm)
        return;
    for (TuResolutionCombobox *combo : mainForm->findChildren<TuResolutionCombobox *>()) {
        // findChildren also returns subclasses, so this check limits filling to the exact class;
        // every such list is filled from the same display values.
        if (IsExactly<TuResolutionCombobox>(combo))
            FillResolutionCombobox(combo, display);
    }
}

void ResolutionComboboxChange(TuResolutionCombobox *sender, TDisplayValues &display)
{
    // currentIndex is -1 when nothing is selected, as on an empty list; the stored values then
    // stay as they were.
    if (!sender || sender->currentIndex() < 0)
        return;
    display.ResolutionIndex = sender->currentIndex();
    display.g_sResolution = sender->currentText();
    Trace(QStringLiteral("g_sResolution %1").arg(display.g_sResolution));
}

void ToggleResolutionList(TuResolutionCombobox *combo)
{
    if (combo)
        combo->SetDroppedDown(!combo->DroppedDown());
}

std::vector<QSize> CurrentDisplayModes()
{
    static const QSize kCommon[] = {{800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 768},
                                    {1280, 800},  {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},
                                    {1600, 1024}, {1680, 1050}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    std::vector<QSize> modes;
    QSize largest;
    for (QScreen *screen : QGuiApplication::screens()) {
        // Screen sizes are logical, so multiplying by the device pixel ratio gives physical
        // pixels: a 1280x720 screen at ratio 1.5 becomes 1920x1080.
        const QSize size = screen->size() * screen->devicePixelRatio();
        modes.push_back(size);
        // The largest screen is picked by area. A common size is kept only if both sides fit, so
        // one 1920x1080 screen drops 2560x1440 and keeps 1600x1024; a screen size that equals a
        // common size appears twice.
        if (size.width() * size.height() > largest.width() * largest.height())
            largest = size;
    }
    for (const QSize &size : kCommon) {
        if (size.width() <= largest.width() && size.height() <= largest.height())
            modes.push_back(size);
    }
    return modes;
}

TFrmSetting::TFrmSetting(TDisplayValues &display, QWidget *parent, const std::vector<QSize> &modes)
    : QDialog(parent), display_(display), ui_(std::make_unique<Ui::TFrmSetting>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(258, 169);
    // FormCreate: the mode list seen now is the one the dialog keeps.
    ui_->cbbScreenSize->addItems(ScreenSizeTexts(modes));
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmSetting::~TFrmSetting() = default;

void TFrmSetting::LoadConfig()
{
    ui_->chkWindow->setChecked(!display_.DispFullScreen);
    ui_->chkVBlank->setChecked(display_.DispVBlank);
    ui_->chk3D->setChecked(display_.Disp3D);
    QComboBox *sizes = ui_->cbbScreenSize;
    // The lookup is by exact "%1x%2" text. A stored size missing from the mode list falls back to
    // 1024x768, then to the first entry; an empty list leaves -1, which selects nothing.
    int index = sizes->findText(QStringLiteral("%1x%2").arg(display_.DispWidth).arg(display_.DispHeight));
    if (index < 0)
        index = sizes->findText(QStringLiteral("1024x768"));
    if (index < 0 && sizes->count() > 0)
        index = 0;
    sizes->setCurrentIndex(index);
}

void TFrmSetting::done(int result)
{
    FormCloseQuery(result);
    // FormCloseQuery runs before QDialog::done, so the display values are already written when
    // exec returns.
    QDialog::done(result); // the dialog always closes
}

void TFrmSetting::FormCloseQuery(int result)
{
    if (result != QDialog::Accepted)
        return;
    // chkMainI and chkWindow are inverted: checked means DispNewUI false and windowed rather than
    // full screen.
    display_.DispNewUI = !ui_->chkMainI->isChecked();
    display_.DispFullScreen = !ui_->chkWindow->isChecked();
    display_.DispVBlank = ui_->chkVBlank->isChecked();
    display_.Disp3D = ui_->chk3D->isChecked();
    SetDisplaySize(display_, ui_->cbbScreenSize->currentText());
}

int RunSettingDialog(TFrmSetting *dialog, const QString &settingsFile, const TAppState &state)
{
    if (!dialog)
        return QDialog::Rejected;
    dialog->LoadConfig();
    const int result = dialog->exec();
    // A rejected dialog saves nothing. On OK the values were written in done, so the save includes
    // them.
    if (result == QDialog::Accepted)
        SaveSettingsTo(settingsFile, state);
    return result;
}

} // namespace vantor
