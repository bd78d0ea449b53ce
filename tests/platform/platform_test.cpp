/*
 * Tests the portable side of the platform layer: conversion between text and ANSI bytes, decoding
 * by a named character set, temporary-file and executable paths, a registry kept in an ini file,
 * and claiming a single-instance name. The ANSI code page is set for the whole process, so each
 * test that switches it sets GBK again before it ends. The Paths test points XDG_CACHE_HOME at its
 * own temporary folder and then puts the old value back.
 */
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

TEST(CodePage, GbkByDefaultAndSwitchable)
{
    // GBK is the code page before any SetAnsiCodePage call.
    EXPECT_EQ(AnsiCodePage(), QByteArray("GBK"));
    EXPECT_EQ(ToAnsi(QStringLiteral("中文")), QByteArray("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(FromAnsi(QByteArray("\xD6\xD0\xCE\xC4")), QStringLiteral("中文"));
    // An unknown name is refused, and the code page in use stays as it was.
    EXPECT_FALSE(SetAnsiCodePage("no-such-code-page"));
    EXPECT_EQ(AnsiCodePage(), QByteArray("GBK"));
    ASSERT_TRUE(SetAnsiCodePage("Big5"));
    // Under Big5 only the round trip is checked, not the bytes it gives.
    EXPECT_EQ(FromAnsi(ToAnsi(QStringLiteral("中文"))), QStringLiteral("中文"));
    // Later tests expect GBK, so it is set again here.
    ASSERT_TRUE(SetAnsiCodePage("GBK"));
}

// What the record and name readers meet: text the code page lacks, and a name cut in the middle
// of a double-byte character.
TEST(CodePage, UnreadableBytesAndMissingCharacters)
{
    // Each case pairs the bytes FromAnsi is given with the text it must return.
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
    } reads[] = {
        {"plain", QByteArray("Game.exe"), QStringLiteral("Game.exe")},
        {"cut after a lead byte", QByteArray("\xD6\xD0\xCE"), QStringLiteral("中")},
        {"lead byte before a blank", QByteArray("\xD6 a"), QStringLiteral("\uFFFD a")},
        {"empty", QByteArray(), QString()},
    };
    // The cut case shows that a lone lead byte at the end is dropped, so three bytes give one
    // character. The blank case shows that a lead byte with no valid follower becomes U+FFFD,
    // while the blank after it is kept.
    for (const auto &c : reads) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FromAnsi(c.bytes), c.text);
    }
    // Each character the code page cannot hold is written as a single '?'.
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u0E01b")), QByteArray("a?b")); // Thai is not in GBK
}

// A reply's declared character set, whatever the process's code page is: Windows has the
// Chinese sets only through its own tables.
TEST(CodePage, NamedCharsetsDecodeIndependentlyOfTheAnsiCodePage)
{
    // Big5 is set first so that the GBK cases cannot pass by going through the ANSI code page.
    ASSERT_TRUE(SetAnsiCodePage("Big5"));
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"GBK", QByteArray("\xD6\xD0\xCE\xC4 ok"), QStringLiteral("中文 ok")},
        {"gb2312", QByteArray("\xD6\xD0\xCE\xC4"), QStringLiteral("中文")},
        {"UTF-8", QByteArray("\xE4\xB8\xAD"), QStringLiteral("中")},
        {"ISO-8859-1", QByteArray("\xE9"), QStringLiteral("\u00E9")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        // FromCharset returns whether it knew the name and writes the decoded text through the
        // pointer.
        ASSERT_TRUE(FromCharset(c.bytes, c.name, &text));
        EXPECT_EQ(text, c.text);
    }
    QString text = QStringLiteral("kept");
    // With an unknown character set it returns false and leaves the output string as it was.
    EXPECT_FALSE(FromCharset("abc", "no-such-charset", &text));
    EXPECT_EQ(text, QStringLiteral("kept"));
    ASSERT_TRUE(SetAnsiCodePage("GBK"));
}

TEST(Paths, TempNamesAreNewFilesWithThePrefix)
{
    QTemporaryDir cache; // where the POSIX temporary folder lies; Windows has its own
    // A null saved value means the variable was unset. The last line uses this to remove the
    // variable rather than set it to an empty value.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const QString a = MakeTempFile();
    const QString b = MakeTempFile(QStringLiteral(".dll"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).isFile());
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("tmp")));
    EXPECT_TRUE(b.endsWith(QStringLiteral(".dll")));
    // TempFolder ends with '/', so one is added to absolutePath before the two are compared.
    EXPECT_EQ(QFileInfo(a).absolutePath() + QLatin1Char('/'), TempFolder());
    EXPECT_TRUE(TempFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(ExecutableDir().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(ExecutablePath()).isExecutable());
    // MakeTempFile creates real files, so the test deletes them itself.
    QFile::remove(a);
    QFile::remove(b);
    saved.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", saved);
}


TEST(Registry, KeysAndValuesIgnoreCaseAndRootsStayApart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.ini"));
    // Both roots share one ini file, yet each sees only its own keys.
    Registry cu(RegistryRoot::CurrentUser, file);
    Registry cr(RegistryRoot::ClassesRoot, file);
    EXPECT_EQ(cu.ReadString(QStringLiteral("Software\\Vantor"), QStringLiteral("Path")), QString());
    EXPECT_FALSE(cu.KeyExists(QStringLiteral("Software\\Vantor")));
    // A key with a leading and a trailing backslash names the same key as one without them.
    ASSERT_TRUE(
        cu.WriteString(QStringLiteral("\\Software\\Vantor\\"), QStringLiteral("Path"), QStringLiteral("D:\\游戏\\")));
    EXPECT_EQ(cu.ReadString(QStringLiteral("software\\vantor"), QStringLiteral("PATH")), QStringLiteral("D:\\游戏\\"));
    EXPECT_TRUE(cu.KeyExists(QStringLiteral("Software\\Vantor")));
    // A value written under CurrentUser is not visible under ClassesRoot.
    EXPECT_FALSE(cr.ValueExists(QStringLiteral("Software\\Vantor"), QStringLiteral("Path")));
    // An empty value name stands for the key's default value.
    ASSERT_TRUE(
        cr.WriteString(QStringLiteral("HTTP\\Shell\\open\\command"), QString(), QStringLiteral("\"/usr/bin/x\" %1")));
    EXPECT_EQ(cr.ReadString(QStringLiteral("http\\shell\\open\\command"), QString()),
              QStringLiteral("\"/usr/bin/x\" %1"));
    ASSERT_TRUE(cu.DeleteValue(QStringLiteral("Software\\Vantor"), QStringLiteral("Path")));
    EXPECT_FALSE(cu.ValueExists(QStringLiteral("Software\\Vantor"), QStringLiteral("Path")));
}

// Two starts that both passed the test at the same instant: the later one cannot take the name
// from the earlier, and the earlier stays reachable when the later ends.
TEST(SingleInstance, ARacingStartKeepsTheFirstOneReachable)
{
    // The process id in the name keeps test runs that overlap from meeting each other's instance.
    const QString name = QStringLiteral("_Vantor_LOGIN_race %1").arg(QCoreApplication::applicationPid());
    platform::SingleInstance first(name);
    int raised = 0;
    first.SetRaiseHandler([&] { ++raised; });
    ASSERT_TRUE(first.Claim());
    {
        platform::SingleInstance racer(name);
        // The racer is destroyed when this scope closes, so the next check runs after the later
        // start has ended.
        EXPECT_FALSE(racer.Claim());
    }
    platform::SingleInstance later(name);
    EXPECT_TRUE(later.AnotherIsRunning());
    // QTRY waits while processing events, so the handler can run when another start finds the
    // first one.
    QTRY_COMPARE_WITH_TIMEOUT(raised, 1, 5000);
}
