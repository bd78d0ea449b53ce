// The skin controls: registry, clicks, help text, dragging, painting.
#include "skinfixture.h"

#include "base/values.h"
#include "gui/controls.h"
#include "gui/mainform.h"
#include "gui/picture.h"
#include "gui/skinclasses.h"
#include "gui/treeview.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantor;
using skintest::RecordingHost;

namespace {

// Each test gets a fresh RecordingHost linked to the fixture's form, so clicks on controls built
// into that form are logged in host->calls.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_shared<RecordingHost>();
        SetWindowApplication(&form, host.get());
    }

    // Builds controls from a text form into `form`.
    std::vector<QWidget *> Build(const QString &text) { return BuildSkin(&form, skintest::ParseSkin(text)); }

    // Declared before form, and members are destroyed in reverse order. The form therefore goes
    // first and never outlives the host it points to.
    std::shared_ptr<RecordingHost> host;
    TuForm form;
};

TEST(SkinRegistryTest, TheTwentySixClassesAreRegistered)
{
    // Twenty-six names. The sorted comparison below fails on a missing, extra or duplicated class.
    const QStringList expected{"TuImageButton",
                               "TuURLButton",
                               "TuStartBtton",
                               "TuMinimizeButton",
                               "TuCloseButton",
                               "TuConfigButton",
                               "TuRegisterButton",
                               "TuChangePassButton",
                               "TuGetBackPassButton",
                               "TuWebBrowser",
                               "TuCurProgressBar",
                               "TuAllProgressBar",
                               "TuLable",
                               "TuInfLable",
                               "TuImage",
                               "TuTreeView",
                               "TuServerCombobox",
                               "TuResolutionCombobox",
                               "TuResolutionButton",
                               "TuRepairButton",
                               "TuForm",
                               "TuIDEdit",
                               "TuPWEdit",
                               "TuPhoneBtn",
                               "TuPhoneRepairButton",
                               "TLoginExchange"};
    QStringList names;
    for (const TSkinClass &cls : SkinClasses()) {
        names << QString::fromLatin1(cls.name);
        // The widget's own class carries the registered name.
        EXPECT_TRUE(QByteArray(cls.meta->className()).endsWith("::" + cls.name)) << cls.name.constData();
    }
    // Which classes, not in which order: the order of registration is no behaviour.
    names.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    // Shared base classes are not registered, so FindSkinClass finds nothing for them.
    for (const char *base : {"TuEdit", "TCheckImageButton", "TuCustomForm"})
        EXPECT_EQ(FindSkinClass(base), nullptr) << base;
}

TEST_F(ControlsTest, ValueKindsApplyByName)
{
    // Worked colours: $00102030 is read low byte first, as red 0x30, green 0x20 and blue 0x10.
    // BorderColor 255 sets only the low byte, so it is red. Font.Height -15 becomes a pixel size
    // of 15.
    auto controls = Build(R"(object F: TuForm
  Caption = '窗口'
  Color = $00102030
  EmbeddedFiles = <
    item
      Path = 'Data'
      FileName = 'a.pak'
      ZLib = True
      Replace = False
    end
    item
      FileName = 'b.pak'
    end>
  object L: TuLable
    Caption = '状态'
    Font.Color = clRed
    Font.Height = -15
    Font.Name = 'Noto Sans CJK SC'
    Font.Style = [fsBold, fsUnderline]
    Margins.Left = 4
    Tag = 77
    Hint = 'hint text'
    Cursor = crHandPoint
  end
  object U: TuURLButton
    URLKind = ukContactPage
  end
  object P: TuCurProgressBar
    Style = pbsCustom
    Colors.Start = clBtnFace
    BorderColor = 255
  end
end
)");
    // Only the three children come back. The form's own properties are applied to form itself.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("窗口"));
    EXPECT_EQ(form.Color, QColor(0x30, 0x20, 0x10)); // the toolkit stores blue in the high byte
    ASSERT_EQ(form.EmbeddedFiles.size(), 2u);
    EXPECT_EQ(form.EmbeddedFiles[0].Path, "Data");
    EXPECT_EQ(form.EmbeddedFiles[0].FileName, "a.pak");
    EXPECT_TRUE(form.EmbeddedFiles[0].ZLib);
    EXPECT_EQ(form.EmbeddedFiles[1].FileName, "b.pak");

    auto label = qobject_cast<TuLable *>(controls[0]);
    EXPECT_EQ(label->text(), QStringLiteral("状态"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(label->font().pixelSize(), 15);
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label->font().underline());
    EXPECT_FALSE(label->font().italic());
    // Margins.Left is stored in a dynamic property of the widget.
    EXPECT_EQ(label->property("vantorMarginsLeft").toInt(), 4);
    EXPECT_EQ(SkinTag(label), 77);
    EXPECT_EQ(SkinHint(label), "hint text");
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

    EXPECT_EQ(qobject_cast<TuURLButton *>(controls[1])->URLKind, ukContactPage);
    auto bar = qobject_cast<TuCurProgressBar *>(controls[2]);
    EXPECT_EQ(bar->Style, pbsCustom);
    EXPECT_EQ(bar->ColorStart, QColor(0xF0, 0xF0, 0xF0)); // system colour, Windows' default scheme
    EXPECT_EQ(bar->BorderColor, QColor(Qt::red));
}

TEST_F(ControlsTest, ClicksCallOneControllerOperationEach)
{
    struct Case {
        const char *cls;
        const char *call;
    };
    const Case cases[] = {
        {"TuCloseButton", "CloseLauncher"},
        {"TuRegisterButton", "ShowNewAccount"},
        {"TuChangePassButton", "ShowChangePassword"},
        {"TuGetBackPassButton", "ShowGetBackPassword"},
        {"TuConfigButton", "ShowSetting"},
        {"TuRepairButton", "RepairClient"},
        {"TuResolutionButton", "ToggleResolutionList"},
        {"TuPhoneRepairButton", "ShowPhoneRegister"},
        {"TuStartBtton", "StartGame"},
        {"TuImageButton", nullptr},
    };
    for (const Case &k : cases) {
        host->calls.clear();
        // Each case builds one 40x20 button of the class, and the click at (5,5) lands inside it.
        auto controls = Build(QStringLiteral("object F: TuForm\n object B: %1\n Width = 40\n Height = 20\n end\nend\n")
                                  .arg(QLatin1String(k.cls)));
        ASSERT_EQ(controls.size(), 1u);
        auto button = qobject_cast<QAbstractButton *>(controls[0]);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        // A null call means a click on the plain image button reaches the host for nothing.
        EXPECT_EQ(host->calls, k.call ? QStringList{k.call} : QStringList{}) << k.cls;
        // Deleted so that the next case's form holds only its own button.
        delete button;
    }
}

TEST_F(ControlsTest, UrlButtonPassesItsOwnAddress)
{
    auto controls = Build("object F: TuForm\n object U: TuURLButton\n URL = 'http://x.example/a'\n Width = 9\n "
                          "Height = 9\n end\nend\n");
    QTest::mouseClick(qobject_cast<QAbstractButton *>(controls[0]), Qt::LeftButton, {}, QPoint(2, 2));
    // The address from the skin is passed along with the call.
    EXPECT_EQ(host->calls, QStringList{"OpenURL http://x.example/a"});
}

TEST_F(ControlsTest, StartButtonIsDisabledForExactlyTheCall)
{
    auto controls = Build("object F: TuForm\n object S: TuStartBtton\n Width = 9\n Height = 9\n end\nend\n");
    auto start = qobject_cast<TuStartBtton *>(controls[0]);
    // Lets the host check, during StartGame, whether the button is enabled.
    host->startButton = start;
    QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(host->startEnabledDuringCall);
    EXPECT_TRUE(start->isEnabled());
    // A failing call leaves the button usable.
    host->throwInStartGame = true;
    QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(host->calls.count("StartGame"), 2);
}

// Chromium ends the process with exit() from inside the message loop when it refuses to start:
// the controller must not be torn down then, under its live windows and after the statics it
// uses have gone. The window only refers to it; its owner's frame is never unwound by exit().
TEST(SkinApplicationDeathTest, ExitFromElsewhereLeavesTheControllerAlone)
{
    // The threadsafe style runs the death-test body in a freshly started child process. std::exit
    // does not destroy the block's local objects, so if any teardown code ran the controller's
    // destructor, _Exit(3) would turn the exit code from 1 into 3.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TornDown : skintest::RecordingHost {
        // _Exit ends the process at once without running further handlers, so a code of 3 can only
        // come from here.
        ~TornDown() override { std::_Exit(3); }
    };
    EXPECT_EXIT(
        {
            TornDown controller;
            auto *window = new TuForm;
            SetWindowApplication(window, &controller);
            std::exit(1);
        },
        testing::ExitedWithCode(1), "");
}

// start sits under an intermediate widget of window and still finds window's application. stray is
// in a window with none, so its click reaches no host, and StartGame is counted once.
TEST(SkinApplication, ControlsReachTheApplicationOfTheirWindowOnly)
{
    RecordingHost app;
    TuForm window, other;
    auto *start = new TuStartBtton(new QWidget(&window));
    auto *stray = new TuStartBtton(&other);
    SetWindowApplication(&window, &app);
    EXPECT_EQ(ApplicationOf(start), &app);
    EXPECT_EQ(ApplicationOf(stray), nullptr);
    for (TuStartBtton *b : {start, stray})
        b->resize(9, 9);
    window.show();
    other.show();
    QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(stray, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(app.calls.count("StartGame"), 1);
    // Passing nullptr removes the link again.
    SetWindowApplication(&window, nullptr);
    EXPECT_EQ(ApplicationOf(start), nullptr);
}

TEST_F(ControlsTest, WithoutTheReferenceOnlyCloseActs)
{
    // No application is linked to this window. The config click does nothing, while the close
    // button still hides its own window. The fixture's host, linked only to form, sees no calls.
    TuForm window;
    auto close = new TuCloseButton(&window);
    auto config = new TuConfigButton(&window);
    close->resize(9, 9);
    config->resize(9, 9);
    window.show();
    QTest::mouseClick(config, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(host->calls.isEmpty());
}

TEST_F(ControlsTest, LoginExchangeFlipsBeforeTheCall)
{
    TLoginExchange exchange;
    SetWindowApplication(&exchange, host.get());
    EXPECT_EQ(exchange.size(), QSize(150, 35)); // the check button's own default
    // Registered so the host can read the check state during its call. The recorded states, first
    // true and then false, show that the state flips before the call.
    host->controls.LoginExchange = &exchange;
    QTest::mouseClick(&exchange, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(exchange.Check());
    EXPECT_EQ(host->loginExchangeChecks, QList<bool>{true});
    QTest::mouseClick(&exchange, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(host->loginExchangeChecks, (QList<bool>{true, false}));
}

TEST_F(ControlsTest, ImageButtonPaintsThePictureOfItsState)
{
    // A red PNG for the normal state and a gray one for the disabled state, both 20x10 like the
    // button. The centre pixel (10,5) shows which one is drawn.
    auto controls = Build(QStringLiteral("object F: TuForm\n object B: TuImageButton\n Width = 20\n Height = 10\n"
                                         " Picture.Data = %1\n PictureDisabled.Data = %2\n end\nend\n")
                              .arg(skintest::HexBlock(skintest::PictureData(skintest::PngBytes({20, 10}, Qt::red))),
                                   skintest::HexBlock(skintest::PictureData(skintest::PngBytes({20, 10}, Qt::gray)))));
    auto button = qobject_cast<TuImageButton *>(controls[0]);
    ASSERT_FALSE(button->Picture.isNull());
    EXPECT_EQ(button->grab().toImage().pixelColor(10, 5), QColor(Qt::red));
    button->setEnabled(false);
    EXPECT_EQ(button->grab().toImage().pixelColor(10, 5), QColor(Qt::gray));
}

// The pictures of one skin share its budget through the whole build, the ones decoded ahead
// included: two pictures of the largest size take all of it, so even a tiny third is refused.
TEST_F(ControlsTest, PicturesOfOneSkinBuildShareItsBudget)
{
    // 4096x4096 is the largest allowed picture, and two of them exactly fill kMaxSkinPixels.
    const QString big = skintest::HexBlock(skintest::PictureData(skintest::PngBytes({4096, 4096}, Qt::red)));
    ASSERT_EQ(qint64(4096) * 4096 * 2, kMaxSkinPixels);
    TSkinBuildReport report;
    const std::vector<QWidget *> controls =
        BuildSkin(&form,
                  skintest::ParseSkin(
                      QStringLiteral("object F: TuForm\n object A: TuImage\n Picture.Data = %1\n end\n"
                                     " object B: TuImage\n Picture.Data = %1\n end\n"
                                     " object C: TuImage\n Picture.Data = %2\n end\nend\n")
                          .arg(big, skintest::HexBlock(skintest::PictureData(skintest::PngBytes({1, 1}, Qt::red))))),
                  &report);
    // The refused picture still leaves its control built, only empty, and the report counts one
    // skipped value.
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_FALSE(qobject_cast<TuImage *>(controls[0])->Picture().isNull());
    EXPECT_FALSE(qobject_cast<TuImage *>(controls[1])->Picture().isNull());
    EXPECT_TRUE(qobject_cast<TuImage *>(controls[2])->Picture().isNull()) << "over the skin's budget";
    EXPECT_EQ(report.skippedValues, 1);
}

// ---- help text

class HelpTextTest : public ControlsTest {
protected:
    // Whether the edit looks different from an empty edit of the same size without help text.
    static bool ShowsHelpText(TuEdit *edit)
    {
        // Same font, palette and size as the edit, so any pixel difference can only come from the
        // help text.
        TuEdit blank;
        blank.setFont(edit->font());
        blank.setPalette(edit->palette());
        blank.resize(edit->size());
        return edit->grab().toImage() != blank.grab().toImage();
    }
    static void Enter(TuEdit *edit)
    {
        // OnEnter and OnExit stand in for focus changes, and either may be unset.
        if (edit->OnEnter)
            edit->OnEnter();
    }
    static void Leave(TuEdit *edit)
    {
        if (edit->OnExit)
            edit->OnExit();
    }
};

TEST_F(HelpTextTest, UntouchedAccountEditLosesItsDefaultForGood)
{
    TMainForm mainForm;
    // The skin gives no HelpText, so the edit shows its built-in default, yet HelpTextDef stays
    // empty.
    mainForm.LoadFromSkinStream(
        skintest::CompileSkin("object M: TMainForm\n object Id: TuIDEdit\n Width = 160\n Height = 26\n end\nend\n"));
    auto edit = mainForm.findChild<TuIDEdit *>("Id");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->HelpText(), QStringLiteral("用户名/邮箱/手机号"));
    EXPECT_TRUE(edit->HelpTextDef().isEmpty());
    EXPECT_TRUE(edit->HelpTextShown());
    // Taken while the default shows, to prove below that leaving does not draw it again.
    const QImage before = edit->grab().toImage();
    Enter(edit);
    EXPECT_TRUE(edit->HelpText().isEmpty());
    Leave(edit); // nothing to restore: the default never went through HelpText
    EXPECT_TRUE(edit->HelpText().isEmpty());
    EXPECT_FALSE(edit->HelpTextShown());
    EXPECT_NE(edit->grab().toImage(), before);
}

TEST_F(HelpTextTest, HelpTextIsDrawnOnlyWhileEmptyAndNotFocused)
{
    TuIDEdit edit;
    edit.resize(160, 26);
    EXPECT_TRUE(ShowsHelpText(&edit));
    // Any text hides the help text. After clearing the text and setting empty help text, the edit
    // draws like a blank one.
    edit.setText("a");
    EXPECT_FALSE(edit.HelpTextShown());
    edit.clear();
    edit.SetHelpText(QString());
    EXPECT_FALSE(ShowsHelpText(&edit));
}

TEST_F(HelpTextTest, SkinHelpTextComesBackWhenLeftEmpty)
{
    TMainForm mainForm;
    mainForm.LoadFromSkinStream(skintest::CompileSkin("object M: TMainForm\n object Id: TuIDEdit\n Width = 160\n"
                                                      " Height = 26\n HelpText = '请输入账号'\n end\n"
                                                      " object Pw: TuPWEdit\n Width = 160\n Height = 26\n"
                                                      " HelpText = '密码'\n end\nend\n"));
    auto id = mainForm.findChild<TuIDEdit *>("Id");
    auto pw = mainForm.findChild<TuPWEdit *>("Pw");
    EXPECT_EQ(id->HelpText(), QStringLiteral("请输入账号"));
    // Entering clears the help text. Leaving an empty edit restores the skin's value, which was
    // kept as the default from its first assignment.
    Enter(id);
    EXPECT_TRUE(id->HelpText().isEmpty());
    Leave(id);
    EXPECT_EQ(id->HelpText(), QStringLiteral("请输入账号"));
    // Left with text in it, the help text stays away.
    Enter(id);
    id->setText("player");
    Leave(id);
    EXPECT_TRUE(id->HelpText().isEmpty());
    EXPECT_EQ(id->text(), "player");

    // The password edit keeps its text on entering.
    pw->setText("secret");
    // Set after the text, so entering has help text to clear while the password stays.
    pw->SetHelpText("x");
    Enter(pw);
    EXPECT_EQ(pw->text(), "secret");
    EXPECT_TRUE(pw->HelpText().isEmpty());
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
}

TEST_F(HelpTextTest, DefaultIsTheFirstValueAssigned)
{
    TuEdit edit;
    edit.SetHelpText("first");
    edit.SetHelpText("second");
    // Later assignments change HelpText but not the default.
    EXPECT_EQ(edit.HelpTextDef(), "first");
    EXPECT_EQ(edit.HelpText(), "second");
}

TEST_F(HelpTextTest, EnterInsertsNothing)
{
    TuIDEdit edit;
    QSignalSpy returns(&edit, &QLineEdit::returnPressed);
    edit.setText("ab");
    // Both Return and keypad Enter are swallowed: no returnPressed signal and no character. Only
    // the typed 'c' is appended to 'ab'.
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Enter);
    QTest::keyClicks(&edit, "c");
    EXPECT_EQ(edit.text(), "abc");
    EXPECT_EQ(returns.count(), 0);
}

// ---- dragging and painting

TEST_F(ControlsTest, RightButtonOnALabelDragsItsWindow)
{
    TuForm window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 100);
    auto label = new TuLable(&window);
    label->setGeometry(10, 10, 80, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // Press at (5,5), then move to (25,35). The pointer travelled (20,30), and the frameless
    // window must move by the same amount.
    QTest::mousePress(label, Qt::RightButton, {}, QPoint(5, 5));
    // The move carries the right button in its held-buttons state, and its global point comes from
    // the label's own mapping.
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 35), label->mapToGlobal(QPointF(25, 35)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &move);
    // The release comes where the mouse is: the same screen point as the last move.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), move.globalPosition(), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(label, &release);
    EXPECT_EQ(window.pos(), start + QPoint(20, 30));
}

TEST_F(ControlsTest, ResolutionComboboxFlatLookOnlyWithoutCtl3D)
{
    const QString picture = skintest::HexBlock(skintest::PictureData(skintest::PngBytes({9, 9}, Qt::red)));
    for (bool ctl3d : {false, true}) {
        auto controls = Build(QStringLiteral("object F: TuForm\n object R: TuResolutionCombobox\n Width = 120\n"
                                             " Height = 22\n Ctl3D = %1\n ButtonPicture.Data = %2\n end\nend\n")
                                  .arg(ctl3d ? "True" : "False", picture));
        auto combo = qobject_cast<TuResolutionCombobox *>(controls[0]);
        // Whatever Ctl3D says, the button area is 17 wide and ends 2 pixels short of the 120-pixel
        // width. Only the flat frame at (0,11) and the picture near x=110 depend on Ctl3D.
        EXPECT_EQ(combo->ButtonRect().width(), 17);
        EXPECT_EQ(combo->ButtonRect().right(), 120 - 2);
        const QImage image = combo->grab().toImage();
        // pixel() gives ARGB with full alpha while the constant is plain RGB, so the alpha byte is
        // added before comparing.
        const bool frame = image.pixel(0, 11) == (0xFF000000 | TuResolutionCombobox::kFlatFrameColor);
        const bool button = image.pixelColor(120 - 10, 11) == QColor(Qt::red);
        EXPECT_EQ(frame, !ctl3d);
        EXPECT_EQ(button, !ctl3d);
        delete combo;
    }
}

TEST_F(ControlsTest, AnimatedGifStartsWhenLoaded)
{
    // A two-frame 1x1 GIF: black, then white from a local colour table.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100f0000000000000000021f904000000000021ff0b4e45545343415045322e30030100"
        "00002c000000000100010000020244010021f90400000000002c000000000100010080ffffff00000002024401003b");
    // The GIF is stored under its own class name. The PNG beside it checks that a still picture
    // does not animate.
    auto controls = Build(QStringLiteral("object F: TuForm\n object G: TuImage\n Picture.Data = %1\n end\n"
                                         " object P: TuImage\n Picture.Data = %2\n end\nend\n")
                              .arg(skintest::HexBlock(skintest::PictureData(gif, "TGIFImage")),
                                   skintest::HexBlock(skintest::PictureData(skintest::PngBytes({3, 3}, Qt::red)))));
    auto gifImage = qobject_cast<TuImage *>(controls[0]);
    auto pngImage = qobject_cast<TuImage *>(controls[1]);
    ASSERT_FALSE(gifImage->Picture().isNull());
    // Animation starts on loading, without any call to start it.
    EXPECT_TRUE(gifImage->Picture().animated);
    EXPECT_TRUE(gifImage->Animating());
    EXPECT_FALSE(pngImage->Animating());
}

TEST(PictureDataTest, FormatsAndDamage)
{
    const QByteArray png = skintest::PngBytes({4, 3}, Qt::green);
    QImage bmpImage(5, 2, QImage::Format_RGB32);
    bmpImage.fill(Qt::blue);
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        bmpImage.save(&b, "BMP");
    }
    // A bitmap is stored behind a 4-byte little-endian count of its bytes.
    QByteArray sizedBmp(4, '\0');
    qToLittleEndian<quint32>(quint32(bmp.size()), sizedBmp.data());
    sizedBmp += bmp;
    struct Case {
        const char *what;
        QByteArray data;
        QSize size; // invalid: nothing decodes
    };
    // Worked limit: 4097 pixels wide is refused and 4096 accepted. Each damaged case must give no
    // picture at all rather than a partial one. These are cut data, a class name with nothing
    // after it, a length byte running past the end, no bytes, and a size field far beyond the
    // data.
    const Case cases[] = {
        {"png with class", skintest::PictureData(png), {4, 3}},
        {"bare png", png, {4, 3}},
        {"bitmap with size", skintest::PictureData(sizedBmp, "TBitmap"), {5, 2}},
        {"truncated png", skintest::PictureData(png.left(png.size() / 2)), {}},
        {"class name only", QByteArray("\x09TPngImage"), {}},
        {"length past end", QByteArray("\xffTPng"), {}},
        {"empty", QByteArray(), {}},
        {"huge size claim",
         QByteArray("\x07TBitmap\xff\xff\xff\x7f"
                    "BM"),
         {}},
        {"wider than any skin picture", skintest::PictureData(skintest::PngBytes({4097, 1}, Qt::red)), {}},
        {"widest allowed", skintest::PictureData(skintest::PngBytes({4096, 1}, Qt::red)), {4096, 1}},
    };
    for (const Case &k : cases) {
        const auto picture = DecodePictureData(k.data);
        // has_value must match whether a size is expected.
        EXPECT_EQ(picture.has_value(), k.size.isValid()) << k.what;
        if (picture) {
            EXPECT_EQ(picture->size(), k.size) << k.what;
        }
    }
}

} // namespace

// Buttons keep their presses: a right click on one must not drag the window like a label does.
TEST_F(ControlsTest, RightButtonOnAButtonLeavesTheWindowWhereItIs)
{
    TuForm window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 100);
    auto *start = new TuStartBtton(&window);
    start->setGeometry(10, 10, 80, 20);
    auto *phone = new TuPhoneBtn(&window);
    phone->setGeometry(10, 40, 80, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint before = window.pos();
    // Each button gets the same press, held-button move and release that dragged the label's
    // window.
    for (QWidget *button : std::initializer_list<QWidget *>{start, phone}) {
        QTest::mousePress(button, Qt::RightButton, {}, QPoint(5, 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 35), button->mapToGlobal(QPointF(25, 35)), Qt::NoButton,
                         Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &move);
        QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(25, 35));
    }
    EXPECT_EQ(window.pos(), before);
}

TEST(PictureBudgetTest, PicturesOfOneSkinShareABudget)
{
    const QByteArray png = skintest::PngBytes(QSize(100, 100), Qt::red);
    // A budget of 20000 pixels: two 100x100 pictures of 10000 each fit and the third does not,
    // whichever decoder spends the budget.
    TPictureBudget budget(2 * 100 * 100);
    EXPECT_TRUE(DecodeGraphic(png, &budget));
    EXPECT_TRUE(DecodePictureData(skintest::PictureData(png), &budget));
    EXPECT_FALSE(DecodeGraphic(png, &budget)) << "the third picture is over the budget";
    EXPECT_FALSE(DecodePictureData(skintest::PictureData(png), &budget)) << "with its class name too";
    // Without a budget pointer, nothing is charged.
    EXPECT_TRUE(DecodeGraphic(png)) << "no budget outside a skin build";
}

TEST(PictureBudgetTest, PicturesDecodedAheadStayWithinTheBudgetAndMatch)
{
    // Five 100x100 pictures, a budget for two: whatever the workers decode ahead fits the budget,
    // the first uses get their pictures (the same as decoding them on the spot), and the budget
    // of the build still refuses the third.
    std::vector<QByteArray> datas;
    for (QColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan})
        datas.push_back(skintest::PictureData(skintest::PngBytes(QSize(100, 100), c)));
    // These are views into datas, which has to outlive the prefetch.
    std::vector<QByteArrayView> views(datas.begin(), datas.end());
    TPictureBudget budget(2 * 100 * 100);
    // The prefetch gets the same pixel limit as the build's budget.
    TPicturePrefetch prefetch(views, 2 * 100 * 100);
    const auto first = DecodePictureData(views[0], &budget, &prefetch);
    const auto second = DecodePictureData(views[1], &budget, &prefetch);
    ASSERT_TRUE(first && second);
    // Each prefetched picture must belong to its own data, in order: red first, then green.
    EXPECT_EQ(first->image.pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(second->image.pixel(5, 5), QColor(Qt::green).rgb());
    // Decoded ahead or not, the third picture is over the build's budget.
    EXPECT_FALSE(DecodePictureData(views[2], &budget, &prefetch)) << "over the build's budget";
}

TEST(TreeRefusalTest, TypeAheadIsRefusedLikeClicks)
{
    TuTreeView tree;
    auto *a = new QTreeWidgetItem(&tree, {QStringLiteral("alpha")});
    new QTreeWidgetItem(&tree, {QStringLiteral("beta")});
    tree.setCurrentItem(a);
    bool allowed = false;
    // OnChanging decides whether the current item may change. Returning false must stop type-ahead
    // search too.
    tree.OnChanging = [&](QTreeWidgetItem *) { return allowed; };
    tree.keyboardSearch(QStringLiteral("b"));
    EXPECT_EQ(tree.currentItem(), a);
    allowed = true;
    tree.keyboardSearch(QStringLiteral("b"));
    // Once changes are allowed, searching for "b" selects beta.
    EXPECT_EQ(tree.currentItem()->text(0), QStringLiteral("beta"));
}
