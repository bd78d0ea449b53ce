// Display settings: the main window's resolution list and the game settings dialog.
#include "base/settings.h"
#include "base/trace.h"
#include "base/values.h"
#include "gui/controls.h"
#include "gui/gamesetting.h"
#include "launch/displaysettings.h"
#include "ui_gamesetting.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

class DisplaySettingsTest : public ::testing::Test {
protected:
    // Each test gets a new fixture, so this state starts at its defaults; the cancel test relies
    // on those being windowed at 1024x768.
    TAppState state;
};

TEST_F(DisplaySettingsTest, StoredIndexOutsideTheListFallsBackTo1024x768)
{
    // One case: the stored index before loading, the index expected after it, and the text
    // expected in state and in every combo.
    struct Case {
        int stored;
        int index;
        const char *text;
    };
    // The list has ten entries, so 0 to 9 are kept (0 is 1920x1080, 3 is 1440x900, 9 is 800x600);
    // 10, -1 and 1000 fall outside and become 8, the 1024x768 entry.
    const Case cases[] = {{10, 8, "1024x768"}, {-1, 8, "1024x768"}, {1000, 8, "1024x768"},
                          {0, 0, "1920x1080"}, {9, 9, "800x600"},   {3, 3, "1440x900"}};
    for (const Case &k : cases) {
        // A new window for each case, so its combos start empty; the shared state is overwritten
        // with the stored index before each load.
        QWidget mainForm;
        // Two combos on one window: LoadResolutions has to fill and select in each of them, not
        // only in the first it finds.
        auto first = new TuResolutionCombobox(&mainForm);
        auto second = new TuResolutionCombobox(&mainForm);
        state.Display.ResolutionIndex = k.stored;
        LoadResolutions(&mainForm, state.Display);
        EXPECT_EQ(state.Display.ResolutionIndex, k.index) << k.stored;
        EXPECT_EQ(state.Display.g_sResolution, k.text) << k.stored;
        for (auto combo : {first, second}) {
            EXPECT_EQ(combo->count(), 10);
            EXPECT_EQ(combo->currentText(), k.text);
        }
    }
}

TEST_F(DisplaySettingsTest, ListChangeSetsIndexAndText)
{
    QTemporaryDir dir;
    const QString tracePath = dir.filePath(QStringLiteral("trace.log"));
    // Tracing goes to a file in the temporary directory; the target is reloaded so the variable
    // takes effect.
    qputenv("VANTOR_TRACE", tracePath.toLocal8Bit());
    ReloadTraceTarget();
    TuResolutionCombobox combo;
    FillResolutionCombobox(&combo, state.Display);
    // Index 4 of the list is 1366x768.
    combo.setCurrentIndex(4);
    ResolutionComboboxChange(&combo, state.Display);
    EXPECT_EQ(state.Display.ResolutionIndex, 4);
    EXPECT_EQ(state.Display.g_sResolution, "1366x768");
    combo.setCurrentIndex(-1); // no selection: nothing changes
    ResolutionComboboxChange(&combo, state.Display);
    EXPECT_EQ(state.Display.ResolutionIndex, 4);
    // The environment is process-wide, so the variable is removed and the target reloaded before
    // the file is read, leaving later tests untraced.
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    QFile trace(tracePath);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(trace.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << "one line for the one change";
    // Only the end of the line is checked: the field name and its new value.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" g_sResolution 1366x768"))) << lines[0].toStdString();
}

TEST_F(DisplaySettingsTest, ToggleOpensAndClosesTheList)
{
    QWidget window;
    auto combo = new TuResolutionCombobox(&window);
    FillResolutionCombobox(combo, state.Display);
    // The window is shown first, so the list drops down from a visible combo.
    window.show();
    // From closed, the first toggle opens the list and the second closes it.
    ToggleResolutionList(combo);
    EXPECT_TRUE(combo->DroppedDown());
    ToggleResolutionList(combo);
    EXPECT_FALSE(combo->DroppedDown());
}

// Sizes are sorted by width, then height: 1024x768, 1280x720, 1280x1024, with 640x480 dropped and
// the repeats of 1024x768 and 1280x720 collapsed.
TEST(ScreenSizesTest, ModesAreFilteredDeduplicatedAndSorted)
{
    // Modes below 800x600 are dropped; when none remain, as here or with no modes at all, the two
    // default sizes are returned.
    EXPECT_EQ(ScreenSizeTexts({{640, 480}, {320, 200}}), (QStringList{"800x600", "1024x768"}));
    EXPECT_EQ(ScreenSizeTexts({}), (QStringList{"800x600", "1024x768"}));
    // The same size at other depths or refresh rates comes from the driver several times.
    EXPECT_EQ(ScreenSizeTexts({{1280, 1024}, {1024, 768}, {1280, 720}, {1024, 768}, {640, 480}, {1280, 720}}),
              (QStringList{"1024x768", "1280x720", "1280x1024"}));
}

// Adds a temporary directory for settings files and the mode list that the dialog's size combo is
// built from.
class SettingDialogTest : public DisplaySettingsTest {
protected:
    // Runs the dialog modally and presses one of its buttons once it is up.
    int RunAndPress(TFrmSetting &dialog, QPushButton *button, const QString &settingsFile)
    {
        // A zero-delay timer fires only once the dialog's modal loop is running, so the click
        // lands after the dialog is up; without it RunSettingDialog would wait for input that
        // never comes.
        QTimer::singleShot(0, &dialog, [button] { button->click(); });
        // Returns the dialog's result, Accepted or Rejected, for the tests to compare.
        return RunSettingDialog(&dialog, settingsFile, state);
    }

    QTemporaryDir dir;
    // Four modes, all at least 800x600, so the combo shows four entries.
    std::vector<QSize> modes{{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
};

TEST_F(SettingDialogTest, DesignAndInitialStates)
{
    TFrmSetting dialog(state.Display, nullptr, modes);
    Ui::TFrmSetting *ui = dialog.Form();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("游戏设置"));
    // Fixed design size in pixels.
    EXPECT_EQ(dialog.size(), QSize(258, 169));
    // The classic-interface box is shown checked and cannot be toggled.
    EXPECT_TRUE(ui->chkMainI->isChecked());
    EXPECT_FALSE(ui->chkMainI->isEnabled());
    EXPECT_EQ(ui->chkMainI->text(), QStringLiteral("经典界面"));
    EXPECT_EQ(ui->chkWindow->text(), QStringLiteral("窗口模式"));
    EXPECT_EQ(ui->chkVBlank->text(), QStringLiteral("垂直同步"));
    EXPECT_EQ(ui->chk3D->text(), QStringLiteral("3D加速"));
    EXPECT_EQ(ui->LabelDisplaySize->text(), QStringLiteral("分辨率"));
    EXPECT_EQ(ui->BitBtn1->text(), QStringLiteral("确定"));
    EXPECT_EQ(ui->BitBtn2->text(), QStringLiteral("取消"));
    // OK is the default button, so Enter accepts.
    EXPECT_TRUE(ui->BitBtn1->isDefault());
    EXPECT_EQ(ui->cbbScreenSize->count(), 4);
}

TEST_F(SettingDialogTest, StartValuesBeforeAnyServerList)
{
    // With the built-in list or a failed server-list fetch nothing sets the display values: the
    // dialog shows their start values, 3D on among them.
    TFrmSetting dialog(state.Display, nullptr, modes);
    // LoadConfig copies the display values into the controls.
    dialog.LoadConfig();
    EXPECT_TRUE(dialog.Form()->chk3D->isChecked());
    EXPECT_TRUE(dialog.Form()->chkVBlank->isChecked());
    EXPECT_TRUE(dialog.Form()->chkWindow->isChecked());
    EXPECT_EQ(dialog.Form()->cbbScreenSize->currentText(), "1024x768");
}

TEST_F(SettingDialogTest, LoadConfigSelectsTheSizeOrFallsBack)
{
    struct Case {
        std::vector<QSize> modes;
        int width, height;
        const char *selected;
    };
    // 1280x720 is listed and chosen; 1366x768 is not, so 1024x768 is taken; with no 1024x768 in
    // the list, 1280x720, its first entry, is taken.
    const Case cases[] = {
        {modes, 1280, 720, "1280x720"},
        {modes, 1366, 768, "1024x768"},
        {{{1280, 720}, {1920, 1080}}, 1366, 768, "1280x720"},
    };
    for (const Case &k : cases) {
        // The display values are set after the dialog is built, so LoadConfig must read them when
        // it runs.
        TFrmSetting dialog(state.Display, nullptr, k.modes);
        state.Display.DispWidth = k.width;
        state.Display.DispHeight = k.height;
        // Full screen shows as the window-mode box unchecked.
        state.Display.DispFullScreen = true;
        state.Display.DispVBlank = false;
        state.Display.Disp3D = false;
        dialog.LoadConfig();
        EXPECT_EQ(dialog.Form()->cbbScreenSize->currentText(), k.selected);
        EXPECT_FALSE(dialog.Form()->chkWindow->isChecked());
        EXPECT_FALSE(dialog.Form()->chkVBlank->isChecked());
        EXPECT_FALSE(dialog.Form()->chk3D->isChecked());
    }
}

TEST_F(SettingDialogTest, OkStoresTheChoicesAndWritesTheSettingsFile)
{
    const QString file = dir.filePath("launcher.ini");
    TFrmSetting dialog(state.Display, nullptr, modes);
    dialog.Form()->cbbScreenSize->setCurrentText("1920x1080"); // overridden by LoadConfig...
    // Queued before RunAndPress queues its click, so these changes are made first and OK then
    // stores them.
    QTimer::singleShot(0, &dialog, [&dialog] {
        // ...so the player's choices are made once the dialog is up.
        dialog.Form()->chkWindow->setChecked(false);
        dialog.Form()->chk3D->setChecked(false);
        dialog.Form()->cbbScreenSize->setCurrentText("1920x1080");
    });
    EXPECT_EQ(RunAndPress(dialog, dialog.Form()->BitBtn1, file), QDialog::Accepted);
    // Window mode unchecked means full screen; VBlank keeps its start value; the checked
    // classic-interface box keeps DispNewUI false.
    EXPECT_TRUE(state.Display.DispFullScreen);
    EXPECT_FALSE(state.Display.Disp3D);
    EXPECT_TRUE(state.Display.DispVBlank);
    EXPECT_FALSE(state.Display.DispNewUI);
    EXPECT_EQ(state.Display.DispWidth, 1920);
    EXPECT_EQ(state.Display.DispHeight, 1080);
    ASSERT_TRUE(QFile::exists(file));
    // Full screen is cleared and then read back from the file, so the check proves the file holds
    // it.
    state.Display.DispFullScreen = false;
    ASSERT_TRUE(LoadSettingsFrom(file, state));
    EXPECT_TRUE(state.Display.DispFullScreen);
}

TEST_F(SettingDialogTest, CancelChangesNothingAndWritesNothing)
{
    const QString file = dir.filePath("launcher.ini");
    TFrmSetting dialog(state.Display, nullptr, modes);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.Form()->chkWindow->setChecked(false);
        dialog.Form()->cbbScreenSize->setCurrentText("800x600");
    });
    // Cancel returns Rejected, and the changes made in the dialog do not reach state.
    EXPECT_EQ(RunAndPress(dialog, dialog.Form()->BitBtn2, file), QDialog::Rejected);
    EXPECT_FALSE(state.Display.DispFullScreen);
    EXPECT_EQ(state.Display.DispWidth, 1024);
    EXPECT_EQ(state.Display.DispHeight, 768);
    // Nothing is written on cancel.
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
