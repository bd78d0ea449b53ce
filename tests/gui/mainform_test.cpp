// The main window: binding by exact class, design-time fall-backs, damaged skins.
#include "skinfixture.h"

#include "base/cipher.h"
#include "base/values.h"
#include "common/testutil.h"
#include "format/binaryformat.h"
#include "format/skinblock.h"
#include "format/skinfile.h"
#include "gui/controls.h"
#include "gui/mainform.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantor;
using skintest::RecordingHost;

namespace {

// Skin text with most control classes, two status labels and two pay-page buttons to show which
// one binds, and two pictures that share one PNG; it has 21 objects, the count later tests expect.
QString BindingSkin()
{
    // A 40x30 blue PNG, hex-encoded as the text form's picture data; both %1 markers get it.
    const QString picture = skintest::HexBlock(skintest::PictureData(skintest::PngBytes({40, 30}, Qt::blue)));
    // The form's transparent colour key equals its background colour; the picture tests turn the
    // key off by replacing its line.
    return QStringLiteral(R"(object MainForm: TMainForm
  ClientWidth = 700
  ClientHeight = 400
  Color = clBtnFace
  TransparentColor = True
  TransparentColorValue = clBtnFace
  object Status1: TuInfLable
    Caption = 'first'
  end
  object Pay1: TuURLButton
    URL = 'http://pay.example/1'
    URLKind = ukPayPage
  end
  object Home: TuURLButton
    URL = 'http://home.example/'
    URLKind = ukHomePage
  end
  object Status2: TuInfLable
    Caption = 'second'
  end
  object Pay2: TuURLButton
    URL = 'http://pay.example/2'
    URLKind = ukPayPage
  end
  object Custom: TuURLButton
    URL = 'http://other.example/'
  end
  object Start: TuStartBtton
  end
  object Reg: TuRegisterButton
  end
  object Chg: TuChangePassButton
  end
  object Back: TuGetBackPassButton
  end
  object Cfg: TuConfigButton
  end
  object Phone: TuPhoneBtn
    Caption = '获取验证码'
  end
  object Exchange: TLoginExchange
    Check = True
  end
  object Id: TuIDEdit
  end
  object Pw: TuPWEdit
  end
  object Tree: TuTreeView
  end
  object Res: TuResolutionCombobox
  end
  object Cur: TuCurProgressBar
    Position = 5
  end
  object All: TuAllProgressBar
  end
  object Bg: TuImage
    Left = 10
    Top = 20
    Picture.Data = %1
  end
  object Hidden: TuImage
    Tag = 5
    Visible = False
    Picture.Data = %1
  end
end
)")
        .arg(picture);
}

// Fixture with a recording host, which keeps the controls handed to it, the calls it receives and
// flags the window reads.
class MainFormTest : public ::testing::Test {
protected:
    // Each test gets a new host, so its recorded calls and controls start empty.
    void SetUp() override { host = std::make_shared<RecordingHost>(); }
    // Finds a child by exact object name; a miss is recorded as a failure naming it, and null is
    // returned.
    template <typename T> T *Find(TMainForm &form, const char *name)
    {
        T *w = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    std::shared_ptr<RecordingHost> host;
    TAppState state;
};

TEST_F(MainFormTest, BindsControlsByExactClass)
{
    state.Display.TrueColorDisplay = true;
    // The window gets the host, no parent and the app state, whose true-colour flag decides where
    // pictures go.
    TMainForm form(host.get(), nullptr, &state);
    // The text skin is compiled to the binary stream form and loaded from that.
    form.LoadFromSkinStream(skintest::CompileSkin(BindingSkin()));

    ASSERT_TRUE(form.SkinLoaded());
    EXPECT_TRUE(form.isVisible());
    // Client size from the skin, 700x400.
    EXPECT_EQ(form.size(), QSize(700, 400));
    // Controls handed to the host are checked against the widgets found by name.
    const TBoundControls &c = host->controls;

    // Both status labels are cleared; the later one is the status line.
    EXPECT_TRUE(Find<TuInfLable>(form, "Status1")->text().isEmpty());
    EXPECT_TRUE(Find<TuInfLable>(form, "Status2")->text().isEmpty());
    EXPECT_EQ(c.InfLable, Find<TuInfLable>(form, "Status2"));
    // The later pay-page button wins; custom links set nothing.
    EXPECT_EQ(c.sPayPage, "http://pay.example/2");
    EXPECT_EQ(c.sHomePage, "http://home.example/");
    // The skin has no contact-page button, so that link stays empty.
    EXPECT_TRUE(c.sContactPage.isEmpty());
    // Account buttons wait for a connection; others stay usable.
    for (const char *name : {"Start", "Reg", "Chg", "Back"})
        EXPECT_FALSE(form.findChild<QWidget *>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<TuConfigButton>(form, "Cfg")->isEnabled());
    EXPECT_EQ(c.StartBtton, Find<TuStartBtton>(form, "Start"));
    // The phone button keeps its caption in its hint for the countdown.
    EXPECT_EQ(SkinHint(c.PhoneBtn), QStringLiteral("获取验证码"));
    // The switch from the skin is checked: SetLoginPasswd ran after the hand-over and saw it.
    EXPECT_EQ(host->calls.mid(0, 2), (QStringList{"AttachMainForm", "SetLoginPasswd"}));
    // The skin's Check = True reached the host exactly once.
    EXPECT_EQ(host->loginExchangeChecks, QList<bool>{true});
    // The phone button starts hidden.
    EXPECT_TRUE(c.PhoneBtn->isHidden());
    EXPECT_EQ(c.EditID, Find<TuIDEdit>(form, "Id"));
    EXPECT_EQ(c.EditPW, Find<TuPWEdit>(form, "Pw"));
    EXPECT_EQ(c.TreeView, Find<TuTreeView>(form, "Tree"));
    EXPECT_EQ(c.ResolutionCombobox, Find<TuResolutionCombobox>(form, "Res"));
    // The skin has no browser control, so none is bound.
    EXPECT_EQ(c.WebBrowser, nullptr);
    // Progress bars start empty.
    ASSERT_NE(c.CurProgressBar, nullptr);
    EXPECT_EQ(c.CurProgressBar->value(), 0);
    // Its maximum is 0 too, so the bar shows empty whatever Position the skin gives.
    EXPECT_EQ(c.CurProgressBar->maximum(), 0);
    EXPECT_EQ(c.AllProgressBar, Find<TuAllProgressBar>(form, "All"));
    // On a true-colour display the visible pictures move to the splash window.
    auto bg = Find<TuImage>(form, "Bg");
    EXPECT_TRUE(bg->isHidden());
    // The visible picture is hidden and tagged 9999; Hidden was already invisible and keeps its
    // skin tag 5.
    EXPECT_EQ(SkinTag(bg), 9999);
    auto hidden = Find<TuImage>(form, "Hidden");
    EXPECT_EQ(SkinTag(hidden), 5);
}

TEST_F(MainFormTest, PicturesStayOnTheWindowWithoutTrueColourOrColourKey)
{
    struct Case {
        bool trueColor;
        const char *keyLine;
    };
    // One case without true colour, one with the colour key off; either keeps the pictures on the
    // window.
    const Case cases[] = {{false, "TransparentColor = True"}, {true, "TransparentColor = False"}};
    for (const Case &k : cases) {
        state.Display.TrueColorDisplay = k.trueColor;
        QString skin = BindingSkin();
        // Only the key line changes; the background colour stays clBtnFace.
        skin.replace("TransparentColor = True", k.keyLine);
        TMainForm form(host.get(), nullptr, &state);
        form.LoadFromSkinStream(skintest::CompileSkin(skin));
        auto bg = form.findChild<TuImage *>("Bg");
        ASSERT_NE(bg, nullptr);
        EXPECT_FALSE(bg->isHidden()) << k.keyLine;
        // Tag 0: the picture was not marked as moved.
        EXPECT_EQ(SkinTag(bg), 0);
    }
}

TEST_F(MainFormTest, TreeRefusesUserSelectionWhileCheckingVersions)
{
    TMainForm form(host.get(), nullptr, &state);
    form.LoadFromSkinStream(skintest::CompileSkin(BindingSkin()));
    TuTreeView *tree = host->controls.TreeView;
    ASSERT_NE(tree, nullptr);
    // A group with two children, added to the tree bound from the skin.
    auto group = new QTreeWidgetItem(tree, {"组"});
    auto a = new QTreeWidgetItem(group, {"a"});
    auto b = new QTreeWidgetItem(group, {"b"});
    tree->expandAll();
    tree->setCurrentItem(a); // the owner's own selection is never refused

    // While the host reports a version check, presses on the tree must not change the current
    // node.
    host->checkVer = true;
    // Sized so that both children have on-screen rectangles to press.
    tree->resize(200, 200);
    const QPoint atB = tree->visualItemRect(b).center();
    // A left press at the centre of b, sent straight to the viewport, where the tree takes mouse
    // input.
    QMouseEvent press(QEvent::MouseButtonPress, atB, tree->viewport()->mapToGlobal(atB), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &press);
    EXPECT_EQ(tree->currentItem(), a);

    host->checkVer = false;
    QMouseEvent press2(QEvent::MouseButtonPress, atB, tree->viewport()->mapToGlobal(atB), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &press2);
    // With the check over, the same press selects b and the change reaches the host.
    EXPECT_EQ(tree->currentItem(), b);
    EXPECT_TRUE(host->calls.contains("TreeChangeNode"));
}

TEST_F(MainFormTest, BoundControlEventsReachTheController)
{
    TMainForm form(host.get(), nullptr, &state);
    // A server combo is inserted after the resolution combo, since BindingSkin has none.
    form.LoadFromSkinStream(skintest::CompileSkin(BindingSkin().replace(
        "  object Res: TuResolutionCombobox\n  end\n",
        "  object Res: TuResolutionCombobox\n  end\n  object Servers: TuServerCombobox\n  end\n")));
    const TBoundControls &c = host->controls;
    // Loading has already recorded calls such as AttachMainForm; clearing leaves only those the
    // events below cause.
    host->calls.clear();

    auto servers = form.findChild<TuServerCombobox *>("Servers");
    ASSERT_NE(servers, nullptr);
    servers->addItems({"a", "b"});
    // Emitting activated directly acts as a user's choice of the second item.
    emit servers->activated(1);
    c.ResolutionCombobox->addItems({"1024x768", "800x600"});
    emit c.ResolutionCombobox->activated(1);
    // Shown and sized, since the button starts hidden and a press needs a widget with area.
    c.PhoneBtn->show();
    c.PhoneBtn->resize(60, 20);
    QTest::mousePress(c.PhoneBtn, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(c.PhoneBtn, Qt::LeftButton, {}, QPoint(3, 3));
    c.TreeView->resize(100, 100);
    // A right press on the tree's viewport.
    QTest::mousePress(c.TreeView->viewport(), Qt::RightButton, {}, QPoint(3, 3));
    // One call for each event, in the order they were sent.
    EXPECT_EQ(host->calls,
              (QStringList{"ServerComboboxChange", "ResolutionComboboxChange", "PhoneLbMouseDown", "TreeMouseDown"}));
}

TEST_F(MainFormTest, NodeColouring)
{
    QTreeWidget tree;
    auto group = new QTreeWidgetItem(&tree, {"g"});
    auto plain = new QTreeWidgetItem(group, {"x"});
    QFont font;
    QColor color = Qt::white;
    // A node with children turns yellow; not selected, so not bold.
    TMainForm::ColourNode(group, false, font, color);
    EXPECT_EQ(color, QColor(Qt::yellow));
    EXPECT_FALSE(font.bold());
    color = Qt::white;
    TMainForm::ColourNode(plain, true, font, color); // no data object: colour kept, bold when selected
    EXPECT_EQ(color, QColor(Qt::white));
    EXPECT_TRUE(font.bold());
}

TEST_F(MainFormTest, UnknownClassesAndPropertiesAreSkipped)
{
    TMainForm form(host.get(), nullptr, &state);
    // The skin holds a 9000-pixel height, an unknown form property, an unknown class holding a
    // known one, a misspelt property and a width that is no number.
    form.LoadFromSkinStream(skintest::CompileSkin(R"(object MainForm: TMainForm
  ClientWidth = 300
  ClientHeight = 9000
  NoSuchFormProperty = 1
  object Before: TuLable
    Caption = 'before'
    Colour = clRed
    Left = 7
  end
  object Panel: TPanel
    object Inner: TuLable
      Caption = 'inside the unknown panel'
    end
  end
  object After: TuLable
    Caption = 'after'
    Width = 'not a number'
    Top = 9
  end
end
)"));
    // The sane width is kept.
    EXPECT_EQ(form.width(), 300);
    EXPECT_EQ(form.height(), TMainForm::kDesignClientHeight); // a window that large is damage
    auto before = form.findChild<TuLable *>("Before");
    auto after = form.findChild<TuLable *>("After");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(before->text(), "before");
    // Properties after a skipped one still apply: Left after Colour, Top after the bad Width.
    EXPECT_EQ(before->x(), 7);
    EXPECT_EQ(after->y(), 9);
    // Nothing inside an unknown class is built, even when it is of a known class.
    EXPECT_EQ(form.findChild<QWidget *>("Inner"), nullptr);
    // The panel and its contents count as one skipped object.
    EXPECT_EQ(form.BuildReport().skippedObjects, 1);
    // Four property values are reported as skipped, while the rest of each object is still read.
    EXPECT_EQ(form.BuildReport().skippedValues, 4);
}

TEST_F(MainFormTest, TruncatedStreamKeepsWhatWasRead)
{
    const QByteArray stream = skintest::CompileSkin(BindingSkin());
    // The first controls' data lies in the first half; the pictures at the end are lost.
    const int cut = stream.indexOf("Bg");
    ASSERT_GT(cut, 0);
    TMainForm form(host.get(), nullptr, &state);
    // Keeps four bytes from the start of that name.
    form.LoadFromSkinStream(QByteArrayView(stream).first(cut + 4));
    // A cut stream still counts as loaded.
    EXPECT_TRUE(form.SkinLoaded());
    // Status2 lies before the cut and is built; Hidden follows Bg and is not.
    EXPECT_NE(form.findChild<TuInfLable *>("Status2"), nullptr);
    EXPECT_EQ(form.findChild<TuImage *>("Hidden"), nullptr);
    // What was read is bound as usual.
    EXPECT_EQ(host->controls.sPayPage, "http://pay.example/2");
    // The start button read before the cut is disabled as in a full load.
    EXPECT_FALSE(host->controls.StartBtton->isEnabled());
}

TEST_F(MainFormTest, EveryTruncationLengthBuildsWithoutFailing)
{
    const QByteArray stream = skintest::CompileSkin(BindingSkin());
    // Control count of the previous, shorter prefix.
    int previous = 0;
    // Prefix lengths 0, 5, 10 and so on, up to the stream size.
    for (qsizetype length = 0; length <= stream.size(); length += 5) {
        TuForm form;
        // A short prefix may read no root at all; then no controls are built for it.
        const auto read = skin::ReadBinary(QByteArrayView(stream).first(length));
        std::vector<QWidget *> controls;
        if (read.root)
            controls = BuildSkin(&form, *read.root);
        // Longer prefixes never yield fewer controls.
        EXPECT_GE(int(controls.size()), previous) << length;
        previous = int(controls.size());
    }
    // The longest prefix builds all 21 objects.
    EXPECT_EQ(previous, 21);
}

TEST_F(MainFormTest, FlippedBytesNeverBreakTheBuild)
{
    const QByteArray stream = skintest::CompileSkin(BindingSkin());
    // Fixed seed, so every run damages the same bytes.
    QRandomGenerator rng(6101);
    for (int round = 0; round < 150; ++round) {
        QByteArray damaged = stream;
        // bounded(4) gives 0 to 3, so each round replaces 1 to 4 bytes with random values.
        for (int flips = 1 + rng.bounded(4); flips > 0; --flips)
            damaged[rng.bounded(int(damaged.size()))] = char(rng.bounded(256));
        const auto read = skin::ReadBinary(damaged);
        // Streams that read no root are skipped; only built controls are checked.
        if (!read.root)
            continue;
        TuForm form;
        // Whatever was read is owned by the window.
        for (QWidget *w : BuildSkin(&form, *read.root))
            EXPECT_TRUE(form.isAncestorOf(w)) << round;
    }
}

TEST_F(MainFormTest, DamagedOrMissingBlockLeavesTheDesignTimeWindow)
{
    // 300 bytes of one repeated value, which is no valid block.
    const QByteArray garbage(300, '\x5a');
    for (const QByteArray &block : {QByteArray(), garbage}) {
        TMainForm form(host.get(), nullptr, &state);
        form.LoadFromSkinBlock(block);
        EXPECT_TRUE(form.SkinLoaded());
        // Loaded with no components, the design client size and the design-time title.
        EXPECT_TRUE(form.Components().empty());
        EXPECT_EQ(form.size(), QSize(TMainForm::kDesignClientWidth, TMainForm::kDesignClientHeight));
        EXPECT_EQ(form.windowTitle(), "MainForm");
    }
}

TEST_F(MainFormTest, LoadsAnEncipheredBlockFromTheLauncherFile)
{
    QString error;
    // Compiles the skin text and enciphers it into a block; an empty result means failure, and
    // error says why.
    const QByteArray block = skin::BuildSkinBlock(BindingSkin().toUtf8(), &error);
    ASSERT_FALSE(block.isEmpty()) << error.toStdString();
    QTemporaryDir dir;
    const QString exe = dir.filePath("launcher");
    // 1000 filler bytes before the block, so the block starts at offset 1000.
    const QByteArray program(1000, '\x90');
    TExecutableStructure record;
    record.sTitle = "演示";
    // The record locates the block: offset 1000, size the block's length.
    record.nSkinOffset = program.size();
    record.nSkinSize = block.size();
    QByteArray file = program + block;
    // The record tail follows the block and is built with the program size.
    file += BuildRecordTail(record, quint32(program.size()));
    ASSERT_TRUE(testutil::WriteFile(exe, file));

    TMainForm form(host.get(), nullptr, &state);
    form.LoadFromExecutable(exe);
    // All 21 objects of BindingSkin are built and bound.
    EXPECT_EQ(form.Components().size(), 21u);
    EXPECT_EQ(host->controls.sPayPage, "http://pay.example/2");
}

TEST(SkinFileTest, BlockOutsideTheFileIsNoSkin)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    // A 100-byte file.
    ASSERT_TRUE(testutil::WriteFile(path, QByteArray(100, 'x')));
    struct Case {
        qint32 offset, size;
        bool found;
    };
    // A block is found only when offset is at least 0, size above 0 and their sum at most 100:
    // 10+90 and 0+100 fit, 10+91 ends one byte past, 100+1 starts at the end; INT32_MAX twice
    // overflows a 32-bit sum and must still be refused.
    const Case cases[] = {
        {10, 90, true},  {0, 100, true}, {10, 91, false}, {100, 1, false},
        {-1, 10, false}, {0, 0, false},  {50, -5, false}, {INT32_MAX, INT32_MAX, false},
    };
    for (const Case &k : cases) {
        TExecutableStructure record;
        record.nSkinOffset = k.offset;
        record.nSkinSize = k.size;
        const auto block = ReadSkinBlock(path, record);
        EXPECT_EQ(block.has_value(), k.found) << k.offset << "+" << k.size;
        if (block) {
            // A found block has exactly the recorded size.
            EXPECT_EQ(block->size(), k.size);
        }
    }
}

} // namespace
