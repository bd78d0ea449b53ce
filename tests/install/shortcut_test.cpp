// The desktop shortcut as a desktop entry file, and the firewall entry that is only traced.
#include "common/testutil.h"
#include "install/firewall.h"
#include "install/shortcut.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

TEST(Shortcut, CreatedOnceAndNeverReplaced)
{
    QTemporaryDir dir;
    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    const QString target = dir.filePath(QStringLiteral("GameClient7/Vantor.exe"));
    EXPECT_TRUE(CreateDesktopShortcut(target, QStringLiteral("Vantor"), desktop));
    const QString link = desktop + QStringLiteral("/Vantor.desktop");
    const QByteArray first = testutil::ReadFile(link);
    EXPECT_TRUE(first.contains("Name=Vantor\n"));
    EXPECT_TRUE(first.contains("Path=" + QFile::encodeName(dir.filePath(QStringLiteral("GameClient7"))) + "\n"));
    EXPECT_TRUE(QFileInfo(link).isExecutable());

    // A second start finds it and writes nothing, whatever it points to.
    testutil::WriteFile(link, "user's own shortcut");
    EXPECT_FALSE(CreateDesktopShortcut(target, QStringLiteral("Vantor"), desktop));
    EXPECT_EQ(testutil::ReadFile(link), "user's own shortcut");
}

TEST(Shortcut, TitleNeverLeavesTheDesktopFolder)
{
    QTemporaryDir dir;
    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    for (const QString &title :
         {QStringLiteral("../../evil"), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("line\nExec=rm")}) {
        EXPECT_TRUE(CreateDesktopShortcut(QStringLiteral("/x/Vantor.exe"), title, desktop));
    }
    const QStringList made = QDir(desktop).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(made.size(), 4);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Desktop")});
    // The line break stays inside the name.
    const QByteArray text = DesktopEntryText(QStringLiteral("/x/Vantor.exe"), QStringLiteral("line\nExec=rm"));
    EXPECT_EQ(text.count("\nExec="), 1);
}

TEST(Shortcut, ExecLineQuotesThePath)
{
    struct Case {
        const char *target;
        const char *exec;
    } cases[] = {
        {"/games/My Game/Vantor.exe", "Exec=\"/games/My Game/Vantor.exe\""},
        {"/g/$HOME/a\"b`c.exe", "Exec=\"/g/\\\\$HOME/a\\\\\"b\\\\`c.exe\""},
        {"/g/100%/x.exe", "Exec=\"/g/100%%/x.exe\""},
        {"/g/back\\slash.exe", "Exec=\"/g/back\\\\\\\\slash.exe\""},
    };
    for (const Case &c : cases) {
        const QByteArray text = DesktopEntryText(QString::fromUtf8(c.target), QStringLiteral("T"));
        EXPECT_TRUE(text.contains(QByteArray(c.exec) + "\n")) << text.constData();
    }
}

TEST(Firewall, IsATracedNoOp)
{
    AddFirewallException(QLatin1String(kFirewallName), QStringLiteral("/x/launcher"));
    SUCCEED();
}

} // namespace
