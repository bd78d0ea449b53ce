// A skin an operator wrote by hand, packed with vantor-pack and read back by the main window.
#include "common/testutil.h"
#include "gui/controls.h"
#include "gui/mainform.h"
#include "launcherfixture.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
// Controls in an unusual order (status line first, children before the panel they sit on), an
// unknown property, a class the launcher does not know, and a tail cut off in the middle of a
// string.
const char kHandWritten[] = R"(object MainForm: TuForm
  Left = 0
  Top = 0
  Width = 640
  Height = 400
  Flavour = 'vanilla'
  object Status: TuInfLable
    Left = 10
    Top = 370
    Width = 300
    Height = 20
    Caption = 'status'
  end
  object Title: TuLable
    Caption = #27426#36814
  end
  object Go: TuStartBtton
    Left = 500
    Top = 300
    Width = 120
    Height = 40
    Sparkle = True
  end
  object Panel1: TPanel
    Left = 0
    Object = 1
  end
  object Account: TuIDEdit
    Left = 400
    Top = 100
    Width = 200
    Height = 24
    HelpText = #36134#21495
  end
  object Broken: TuLable
    Left = 5
    Caption = 'cut off here
)";
} // namespace

TEST(SkinPack, HandWrittenSkinWithDamagedTailPacksAndShowsItsControls)
{
    e2e::LauncherFixture fx;
    const QString skin = fx.Dir() + QStringLiteral("/handwritten.txt");
    ASSERT_TRUE(testutil::WriteFile(skin, QByteArray(kHandWritten)));

    // the compiler refuses the damaged text
    QProcess t;
    t.start(testutil::BinDir() + QStringLiteral("/vantor-pack"),
            {QStringLiteral("skin"), QStringLiteral("compile"), skin, fx.Dir() + QStringLiteral("/x.bin")});
    t.waitForFinished(30000);
    EXPECT_EQ(t.exitCode(), 2) << "compiling alone refuses damaged text";
    EXPECT_TRUE(QString::fromUtf8(t.readAllStandardError()).contains(QStringLiteral("line ")));

    // packing refuses it too, unless the operator asks for what comes before the damage
    const QJsonObject fields{{QStringLiteral("sTitle"), QStringLiteral("hand")}};
    EXPECT_TRUE(fx.PackCopy(QStringLiteral("refused"), fields, skin).isEmpty());
    const QString copy = fx.PackCopy(QStringLiteral("hand"), fields, skin, {QStringLiteral("--allow-damaged-skin")});
    ASSERT_FALSE(copy.isEmpty());

    vantor::TMainForm form;
    form.LoadFromExecutable(copy);
    EXPECT_TRUE(form.SkinLoaded());
    EXPECT_EQ(form.width(), 640);
    const vantor::TBoundControls &c = form.BoundControls();
    ASSERT_NE(c.InfLable, nullptr); // bound as the status line (and emptied for it)
    auto *title = form.findChild<vantor::TuLable *>(QStringLiteral("Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("欢迎"));
    ASSERT_NE(c.StartBtton, nullptr);
    EXPECT_EQ(c.StartBtton->geometry(), QRect(500, 300, 120, 40));
    ASSERT_NE(c.EditID, nullptr);
    EXPECT_EQ(c.EditID->HelpText(), QStringLiteral("账号"));
    // the unknown class is skipped; the control whose header came before the damage stays
    QStringList names;
    for (QWidget *w : form.Components())
        names << w->objectName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Status"), QStringLiteral("Title"), QStringLiteral("Go"),
                                  QStringLiteral("Account"), QStringLiteral("Broken")}));
}

// The sample skin an operator starts from: made by the generator, packed as it is, and naming
// nothing of the machine that made it (no file of that machine, no port of a demo run), so the
// copy shows the same wherever it goes. The template itself is no skin.
TEST(SkinPack, TheSampleSkinPacksAndCarriesNothingOfTheMachineThatMadeIt)
{
    e2e::LauncherFixture fx;
    const QString made = fx.Dir() + QStringLiteral("/made-here");
    QProcess gen;
    gen.start(testutil::BinDir() + QStringLiteral("/vantor-demo-skin"), {made});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    const QString skin = made + QStringLiteral("/demo-skin.txt");
    const QString text = QString::fromUtf8(testutil::ReadFile(skin));
    ASSERT_FALSE(text.isEmpty());
    // (the pictures are hexadecimal: none of these can appear inside them by chance)
    for (const QString &local : {QStringLiteral("file:"), made, QStringLiteral("127.0.0.1"), QStringLiteral(":18480"),
                                 QStringLiteral("localhost")})
        EXPECT_FALSE(text.contains(local, Qt::CaseInsensitive)) << local.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('@'))) << "a placeholder left";

    const QJsonObject fields{{QStringLiteral("sTitle"), QStringLiteral("sample")}};
    EXPECT_TRUE(fx.PackCopy(QStringLiteral("template"), fields,
                            QStringLiteral(VANTOR_SOURCE_DIR "/skins/demo/demo-skin.txt.in"))
                    .isEmpty());
    const QString copy = fx.PackCopy(QStringLiteral("sample"), fields, skin);
    ASSERT_FALSE(copy.isEmpty());
    vantor::TMainForm form;
    form.LoadFromExecutable(copy);
    EXPECT_EQ(form.BuildReport().skippedObjects, 0);
    EXPECT_EQ(form.BuildReport().skippedValues, 0);
    const vantor::TBoundControls &c = form.BoundControls();
    ASSERT_NE(c.WebBrowser, nullptr);
    // the news page travels inside the skin
    EXPECT_TRUE(c.WebBrowser->OpenUrl.startsWith(QStringLiteral("data:text/html;charset=utf-8;base64,")))
        << c.WebBrowser->OpenUrl.left(80).toStdString();
    const QByteArray page = QByteArray::fromBase64(c.WebBrowser->OpenUrl.section(QLatin1Char(','), 1).toLatin1());
    EXPECT_TRUE(page.contains("<h1>新闻公告</h1>")) << page.left(200).constData();
}
