// The demo skin's text form builds a complete launcher window.
#include "skinfixture.h"

#include "base/values.h"
#include "common/testutil.h"
#include "gui/controls.h"
#include "gui/mainform.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Each step builds on the one before it. The template is read, its placeholders are filled, and
// the text is compiled and loaded into a form. The result is checked three ways: how complete the
// build was, which classes are present, and what was bound to the host.
TEST(DemoSkinTest, EveryRegisteredClassIsPresentAndBound)
{
    QString text =
        QString::fromUtf8(testutil::ReadFile(QStringLiteral(VANTOR_SOURCE_DIR "/skins/demo/demo-skin.txt.in")));
    // The assertion stops the test early if the template is missing or empty. Without it, every
    // later check would fail for an unrelated reason.
    ASSERT_FALSE(text.isEmpty());
    // The generator puts drawn pictures here; any picture will do for the structure.
    const QString picture = skintest::HexBlock(skintest::PictureData(skintest::PngBytes({8, 8}, Qt::darkBlue)));
    // Every @PICTURE(name) placeholder gets the same 8×8 dark-blue picture block, whatever the
    // name inside the brackets.
    text.replace(QRegularExpression(QStringLiteral("@PICTURE\\(\\w+\\)")), picture);
    text.replace(QStringLiteral("@NEWS_URL@"), QStringLiteral("about:blank"));

    // The host is declared before the form, so it is destroyed after it. The form only gets the
    // raw pointer.
    auto host = std::make_shared<skintest::RecordingHost>();
    TMainForm form(host.get());
    form.LoadFromSkinStream(skintest::CompileSkin(text));
    EXPECT_EQ(form.BuildReport().skippedObjects, 0);
    EXPECT_EQ(form.BuildReport().skippedValues, 0);

    QSet<QByteArray> present;
    for (QWidget *w : form.Components())
        present.insert(QByteArray(w->metaObject()->className()).mid(int(qstrlen("vantor::"))));
    for (const TSkinClass &cls : SkinClasses())
        EXPECT_TRUE(present.contains(cls.name)) << cls.name.constData();

    const TBoundControls &c = host->controls;
    // Each pointer is cast to const void* so that the differently typed controls fit in one
    // initializer list.
    for (const void *p : {static_cast<const void *>(c.WebBrowser), static_cast<const void *>(c.CurProgressBar),
                          static_cast<const void *>(c.AllProgressBar), static_cast<const void *>(c.InfLable),
                          static_cast<const void *>(c.TreeView), static_cast<const void *>(c.ResolutionCombobox),
                          static_cast<const void *>(c.EditID), static_cast<const void *>(c.EditPW),
                          static_cast<const void *>(c.PhoneBtn), static_cast<const void *>(c.LoginExchange),
                          static_cast<const void *>(c.StartBtton)})
        EXPECT_NE(p, nullptr);
    // The three page addresses must come from the skin's values. Empty strings mean they were
    // never bound.
    EXPECT_FALSE(c.sHomePage.isEmpty());
    EXPECT_FALSE(c.sPayPage.isEmpty());
    EXPECT_FALSE(c.sContactPage.isEmpty());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("天穹纪元 登录器"));
    EXPECT_EQ(form.size(), QSize(900, 520));
}

} // namespace
