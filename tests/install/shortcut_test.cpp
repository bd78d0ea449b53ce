// The desktop shortcut as a desktop entry file, and the firewall entry that is only traced.
#include "base/trace.h"
#include "common/testutil.h"
#include "install/firewall.h"
#include "install/shortcut.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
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

// The menu finds the game too: the same entry in the user's applications folder, with the
// application's window icon (the skin's emblem) as a PNG in the user's icon folder, or the theme's
// game icon when there is none. An entry already there is left alone, each folder on its own.
class MenuEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", saved);
        QGuiApplication::setWindowIcon(QIcon());
    }
    QString Applications(const QString &name) const
    {
        return dir.filePath(QStringLiteral("data/applications/")) + name;
    }
    // The value of one key of an entry.
    static QString Value(const QByteArray &entry, const QByteArray &key)
    {
        for (const QByteArray &line : entry.split('\n'))
            if (line.startsWith(key + '='))
                return QString::fromUtf8(line.mid(key.size() + 1));
        return QString();
    }

    QTemporaryDir dir;
    QByteArray saved;
};

TEST_F(MenuEntry, WrittenBesideTheDesktopEntryWithTheWindowIcon)
{
    QImage emblem(64, 48, QImage::Format_ARGB32);
    emblem.fill(QColor(200, 30, 40));
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(emblem)));
    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    const QString target = dir.filePath(QStringLiteral("GameClient3/天穹.exe"));
    EXPECT_TRUE(CreateDesktopShortcut(target, QStringLiteral("天穹"), desktop));

    const QByteArray entry = testutil::ReadFile(Applications(QStringLiteral("天穹.desktop")));
    ASSERT_FALSE(entry.isEmpty()) << "no entry in the applications folder";
    EXPECT_EQ(entry, testutil::ReadFile(desktop + QStringLiteral("/天穹.desktop")));
    EXPECT_EQ(Value(entry, "Name"), QStringLiteral("天穹"));
    EXPECT_EQ(Value(entry, "Exec"), QLatin1Char('"') + target + QLatin1Char('"'));
    EXPECT_EQ(Value(entry, "Categories"), QStringLiteral("Game;"));
    const QString icon = Value(entry, "Icon");
    EXPECT_EQ(icon, dir.filePath(QStringLiteral("data/icons/hicolor/256x256/apps/天穹.png")));
    const QImage written(icon);
    ASSERT_FALSE(written.isNull()) << icon.toStdString();
    EXPECT_EQ(written.size(), QSize(256, 256));
    EXPECT_EQ(QColor(written.pixel(128, 128)), QColor(200, 30, 40)) << "the window icon, scaled";
    EXPECT_EQ(qAlpha(written.pixel(128, 4)), 0) << "kept in proportion on a clear square";

    // A user's own menu entry stays; a missing desktop entry alone is made again.
    testutil::WriteFile(Applications(QStringLiteral("天穹.desktop")), "user's own entry");
    QFile::remove(desktop + QStringLiteral("/天穹.desktop"));
    EXPECT_TRUE(CreateDesktopShortcut(target, QStringLiteral("天穹"), desktop));
    EXPECT_EQ(testutil::ReadFile(Applications(QStringLiteral("天穹.desktop"))), "user's own entry");
    // And a missing menu entry alone, too: the desktop's is not touched.
    testutil::WriteFile(desktop + QStringLiteral("/天穹.desktop"), "user's own shortcut");
    QFile::remove(Applications(QStringLiteral("天穹.desktop")));
    EXPECT_FALSE(CreateDesktopShortcut(target, QStringLiteral("天穹"), desktop));
    EXPECT_EQ(Value(testutil::ReadFile(Applications(QStringLiteral("天穹.desktop"))), "Icon"), icon);
    EXPECT_EQ(testutil::ReadFile(desktop + QStringLiteral("/天穹.desktop")), "user's own shortcut");
}

TEST_F(MenuEntry, WithoutAWindowIconTheThemesGameIcon)
{
    QGuiApplication::setWindowIcon(QIcon());
    EXPECT_TRUE(CreateDesktopShortcut(QStringLiteral("/games/Vantor.exe"), QStringLiteral("Vantor"),
                                      dir.filePath(QStringLiteral("Desktop"))));
    EXPECT_EQ(Value(testutil::ReadFile(Applications(QStringLiteral("Vantor.desktop"))), "Icon"),
              QStringLiteral("applications-games"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data/icons"))));
}

// Where there is no firewall to ask (or no right to change it), the attempt is only a trace line
// naming the rule and the program, so a player's support log shows what was tried.
TEST(Firewall, AttemptLeavesOneTraceLine)
{
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.log"));
    qputenv("VANTOR_TRACE", trace.toLocal8Bit());
    ReloadTraceTarget();
    AddFirewallException(QLatin1String(kFirewallName), QStringLiteral("/x/launcher"));
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    const QString text = QString::fromUtf8(testutil::ReadFile(trace));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("防火墙例外 VantorLogin /x/launcher: "))) << text.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("trace.log")});
}

} // namespace
