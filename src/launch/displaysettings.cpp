#include "launch/displaysettings.h"

#include "app/globals.h"
#include "app/settings.h"
#include "app/trace.h"
#include "ui/controls.h"
#include "ui/exactclass.h"
#include "ui_gamesetting.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vantor {

const QStringList &ResolutionTexts()
{
    static const QStringList texts{
        QStringLiteral("1920x1080"), QStringLiteral("1600x1024"), QStringLiteral("1600x900"),
        QStringLiteral("1440x900"),  QStringLiteral("1366x768"),  QStringLiteral("1280x800"),
        QStringLiteral("1280x768"),  QStringLiteral("1152x864"),  QStringLiteral("1024x768"),
        QStringLiteral("800x600"),
    };
    return texts;
}

void FillResolutionCombobox(TuResolutionCombobox *combo)
{
    if (!combo)
        return;
    const QStringList &texts = ResolutionTexts();
    combo->clear();
    combo->addItems(texts);
    if (ResolutionIndex < 0 || ResolutionIndex >= texts.size())
        ResolutionIndex = kDefaultResolutionIndex;
    combo->setCurrentIndex(ResolutionIndex);
    g_sResolution = texts.at(ResolutionIndex);
}

void LoadResolutions(QWidget *mainForm)
{
    if (!mainForm)
        return;
    for (TuResolutionCombobox *combo : mainForm->findChildren<TuResolutionCombobox *>()) {
        if (IsExactly<TuResolutionCombobox>(combo))
            FillResolutionCombobox(combo);
    }
}

void ResolutionComboboxChange(TuResolutionCombobox *sender)
{
    if (!sender || sender->currentIndex() < 0)
        return;
    ResolutionIndex = sender->currentIndex();
    g_sResolution = sender->currentText();
    Trace(QStringLiteral("g_sResolution %1").arg(g_sResolution));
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
        const QSize size = screen->size() * screen->devicePixelRatio();
        modes.push_back(size);
        if (size.width() * size.height() > largest.width() * largest.height())
            largest = size;
    }
    for (const QSize &size : kCommon) {
        if (size.width() <= largest.width() && size.height() <= largest.height())
            modes.push_back(size);
    }
    return modes;
}

QStringList ScreenSizeTexts(const std::vector<QSize> &modes)
{
    std::vector<QSize> collected;
    for (const QSize &mode : modes) {
        if (mode.width() <= 640)
            continue;
        if (std::find(collected.begin(), collected.end(), mode) == collected.end())
            collected.push_back(mode);
    }
    std::sort(collected.begin(), collected.end(), [](const QSize &a, const QSize &b) {
        return a.width() != b.width() ? a.width() < b.width() : a.height() < b.height();
    });
    QStringList texts;
    for (const QSize &size : collected)
        texts << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (texts.isEmpty())
        texts << QStringLiteral("800x600") << QStringLiteral("1024x768");
    return texts;
}

TFrmSetting::TFrmSetting(QWidget *parent, const std::vector<QSize> &modes)
    : QDialog(parent), ui_(std::make_unique<Ui::TFrmSetting>())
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
    ui_->chkWindow->setChecked(!DispFullScreen);
    ui_->chkVBlank->setChecked(DispVBlank);
    ui_->chk3D->setChecked(Disp3D);
    QComboBox *sizes = ui_->cbbScreenSize;
    int index = sizes->findText(QStringLiteral("%1x%2").arg(DispWidth).arg(DispHeight));
    if (index < 0)
        index = sizes->findText(QStringLiteral("1024x768"));
    if (index < 0 && sizes->count() > 0)
        index = 0;
    sizes->setCurrentIndex(index);
}

void TFrmSetting::done(int result)
{
    FormCloseQuery(result);
    QDialog::done(result); // the dialog always closes
}

void TFrmSetting::FormCloseQuery(int result)
{
    if (result != QDialog::Accepted)
        return;
    DispNewUI = !ui_->chkMainI->isChecked();
    DispFullScreen = !ui_->chkWindow->isChecked();
    DispVBlank = ui_->chkVBlank->isChecked();
    Disp3D = ui_->chk3D->isChecked();
    // "WxH": a part that is not a number leaves its value as it was.
    const QStringList parts = ui_->cbbScreenSize->currentText().split(QLatin1Char('x'));
    if (parts.size() == 2) {
        bool okWidth = false, okHeight = false;
        const int width = parts[0].toInt(&okWidth);
        const int height = parts[1].toInt(&okHeight);
        if (okWidth && okHeight) {
            DispWidth = width;
            DispHeight = height;
        }
    }
}

int RunSettingDialog(TFrmSetting *dialog, const QString &settingsFile)
{
    if (!dialog)
        return QDialog::Rejected;
    dialog->LoadConfig();
    const int result = dialog->exec();
    if (result == QDialog::Accepted)
        SaveSettingsTo(settingsFile);
    return result;
}

} // namespace vantor
