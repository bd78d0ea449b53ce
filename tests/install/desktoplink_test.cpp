#include "install/desktoplink.h"
#include "platform/shell.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

// The title is the operator's text: it names one file in the desktop folder and nothing else.
TEST(DesktopLink, TitleNamesOneFileInTheDesktopFolder)
{
    const struct {
        const char16_t *title;
        const char16_t *file;
    } cases[] = {
        {u"传奇", u"传奇.lnk"},
        {u"..\\..\\Windows\\evil", u".._.._Windows_evil.lnk"},
        {u"a/b:c*d?e\"f<g>h|i", u"a_b_c_d_e_f_g_h_i.lnk"},
        {u"..", u"_...lnk"},
        {u"", u"_.lnk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.title).toStdString());
        EXPECT_EQ(DesktopLinkFileName(QString::fromUtf16(c.title)), QString::fromUtf16(c.file));
    }
}

// An existing link is kept whatever it holds; a new one is a shell link of the system (Windows) or
// nothing where the system has none.
TEST(DesktopLink, ExistingLinkIsKeptAndANewOneMadeWhereLinksExist)
{
    QTemporaryDir desktop;
    const QString target = desktop.filePath(QStringLiteral("GameClient3/传奇.exe"));
    const QString link = QDir(desktop.path()).filePath(QStringLiteral("传奇.lnk"));
    QFile existing(link);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    EXPECT_FALSE(CreateDesktopLink(target, QStringLiteral("传奇"), desktop.path()));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("kept"));
    existing.close();

    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(CreateDesktopLink(target, QStringLiteral("传奇"), desktop.path()), platform::kWindows);
    platform::ShellLinkInfo read;
    EXPECT_EQ(platform::ReadShellLink(link, &read), platform::kWindows);
    if (platform::kWindows) {
        EXPECT_EQ(read.target.compare(target, Qt::CaseInsensitive), 0);
        EXPECT_EQ(read.description, QStringLiteral("传奇"));
    }
}
