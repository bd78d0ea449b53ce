/*
 * Tests settings loading and saving through LoadSettingsFrom and SaveSettingsTo on an INI file in
 * a fresh temporary folder, written in the ANSI code page, and the TIniFile underneath them, along
 * with SettingsFileName. Each test gets a new fixture, so the folder and TAppState start fresh.
 * Tests that loop over cases reset the state before each load. Saving must keep comments, other
 * sections and unknown keys, and a failed write must leave the old file whole with no extra files
 * beside it.
 */
#include "base/inifile.h"
#include "base/settings.h"
#include "base/values.h"
#include "common/testutil.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

class SettingsTest : public ::testing::Test {
protected:
    QString Path() const { return dir.filePath(QStringLiteral("Vantor.ini")); }
    // The text is encoded with platform::ToAnsi before writing, as the loader decodes it; an
    // ASSERT inside this void helper ends only the helper, not the calling test.
    void WriteIni(const QString &text) { ASSERT_TRUE(testutil::WriteFile(Path(), platform::ToAnsi(text))); }
    QTemporaryDir dir;
    TAppState state;
};

TEST_F(SettingsTest, MissingFileKeepsStartValues)
{
    // With no file the load returns false and leaves the start values: resolution index 8, full
    // screen off, vertical sync on.
    EXPECT_FALSE(LoadSettingsFrom(Path(), state));
    EXPECT_EQ(state.Login.DefaultAccount, QString());
    EXPECT_EQ(state.Server.SelectedServerId, 0);
    EXPECT_EQ(state.Display.ResolutionIndex, 8);
    EXPECT_FALSE(state.Display.DispFullScreen);
    EXPECT_TRUE(state.Display.DispVBlank);
}

TEST_F(SettingsTest, ValuesAndPerKeyFallBacks)
{
    // Each row is an INI text and the values expected after loading it. Keys that are absent or
    // don't parse fall back one by one: empty account, server 0, resolution 8, full screen and
    // vertical sync on. Among the rows only 窗口化=0 turns full screen off (5 and -1 leave it on).
    // The last row shows spaces around names and values, and LF-only line ends, are accepted.
    struct Case {
        const char *ini;
        QString account;
        int server, resolution;
        bool full, vblank;
    } cases[] = {
        {"[客户端]\r\n默认账号=player1\r\n默认服务器=12\r\n分辨率=3\r\n窗口化=0\r\n垂直同步=0\r\n", "player1", 12, 3,
         false, false},
        {"[客户端]\r\n分辨率=abc\r\n默认服务器=x1\r\n窗口化=5\r\n", "", 0, 8, true, true},
        {"[客户端]\r\n窗口化=-1\r\n垂直同步=yes\r\n", "", 0, 8, true, true},
        {"[other]\r\n分辨率=2\r\n", "", 0, 8, true, true}, // wrong section: defaults
        {"[客户端]\n 分辨率 = 4 \n", "", 0, 4, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        // Each row is judged from the same start values rather than from whatever the previous row
        // loaded.
        state = TAppState();
        WriteIni(QString::fromUtf8(c.ini));
        // An existing file loads as true even when its section is the wrong one and every value
        // falls back.
        EXPECT_TRUE(LoadSettingsFrom(Path(), state));
        EXPECT_EQ(state.Login.DefaultAccount, c.account);
        EXPECT_EQ(state.Server.SelectedServerId, c.server);
        EXPECT_EQ(state.Display.ResolutionIndex, c.resolution);
        EXPECT_EQ(state.Display.DispFullScreen, c.full);
        EXPECT_EQ(state.Display.DispVBlank, c.vblank);
    }
}

TEST_F(SettingsTest, SaveWritesGbkAndKeepsOtherContent)
{
    // The file already holds a comment line, another section and an unknown key inside the client
    // section; all three must survive the save.
    WriteIni(QStringLiteral("; operator note\r\n[别的]\r\nkeep=1\r\n[客户端]\r\n分辨率=2\r\nextra=yes\r\n"));
    state.Login.DefaultAccount = QStringLiteral("玩家");
    state.Server.SelectedServerId = 42;
    state.Display.ResolutionIndex = 5;
    state.Display.DispFullScreen = false;
    state.Display.DispVBlank = true;
    ASSERT_TRUE(SaveSettingsTo(Path(), state));
    const QString text = platform::FromAnsi(testutil::ReadFile(Path()));
    EXPECT_TRUE(text.contains(QStringLiteral("; operator note")));
    EXPECT_TRUE(text.contains(QStringLiteral("keep=1")));
    EXPECT_TRUE(text.contains(QStringLiteral("extra=yes")));
    // DispFullScreen false is written as 窗口化=0, the same value the loader reads as full screen
    // off.
    EXPECT_TRUE(text.contains(QStringLiteral("窗口化=0")));
    EXPECT_TRUE(text.contains(QStringLiteral("分辨率=5")));
    // Exactly one 分辨率 key: the existing entry is replaced rather than a second one appended.
    EXPECT_EQ(text.count(QStringLiteral("分辨率")), 1);
    // Checks the raw bytes before decoding, so the account must be stored in the ANSI code page,
    // not in UTF-8.
    EXPECT_TRUE(testutil::ReadFile(Path()).contains(platform::ToAnsi(QStringLiteral("玩家"))));

    // A fresh state reloaded from the saved file closes the round trip.
    state = TAppState();
    ASSERT_TRUE(LoadSettingsFrom(Path(), state));
    EXPECT_EQ(state.Login.DefaultAccount, QStringLiteral("玩家"));
    EXPECT_EQ(state.Server.SelectedServerId, 42);
    EXPECT_EQ(state.Display.ResolutionIndex, 5);
    EXPECT_FALSE(state.Display.DispFullScreen);
}

TEST_F(SettingsTest, UnwritableFileIsNotReportedAndLosesNothing)
{
    WriteIni(QStringLiteral("[客户端]\r\n默认账号=old\r\n"));
    // Owner read and execute only: nothing can be created, renamed or removed in the folder while
    // this holds.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    state.Login.DefaultAccount = QStringLiteral("new");
    const bool written = SaveSettingsTo(Path(), state); // must not throw or crash
    // Write permission comes back before any check, so the temporary folder can still be removed
    // afterwards.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A user who bypasses permissions may see the save succeed; only when it fails is the old
    // content checked.
    if (!written) { // root can write anyway; otherwise the old file stays whole
        EXPECT_TRUE(platform::FromAnsi(testutil::ReadFile(Path())).contains(QStringLiteral("默认账号=old")));
    }
}

TEST_F(SettingsTest, FileNameStaysInTheTempFolder)
{
    const QString name = SettingsFileName(QStringLiteral("../../etc/evil"));
    EXPECT_FALSE(name.contains(QStringLiteral("../")));
    // Each '/' becomes '_': "../../etc/evil" turns into ".._.._etc_evil.ini".
    EXPECT_TRUE(name.endsWith(QStringLiteral(".._.._etc_evil.ini")));
    // Spaces and non-ASCII characters stay, and the name follows a '/' in the returned path.
    EXPECT_TRUE(SettingsFileName(QStringLiteral("Vantor 演示")).endsWith(QStringLiteral("/Vantor 演示.ini")));
}

// The disk fills while the settings are written back: the old file stays whole and the write
// says it failed.
TEST(IniFile, AWriteCutShortByAFullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.ini"));
    const QByteArray old = "[Main]\r\nKey=1\r\n";
    ASSERT_TRUE(testutil::WriteFile(p, old));
    TIniFile ini(p);
    // A 6000-character value makes the file far larger than the 3001-byte cap below, so the flush
    // is cut short partway.
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("Long"), QString(6000, QLatin1Char('x')));
    {
        testutil::TFileSizeLimit full(3001);
        ASSERT_TRUE(full.Ok());
        // Inside this scope, with the cap in force, Flush must report failure.
        EXPECT_FALSE(ini.Flush());
    }
    EXPECT_EQ(testutil::ReadFile(p), old);
    // Hidden files are listed too, so a leftover partial file from the failed flush would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.ini")});
    // Once the cap is gone, the same TIniFile still holds the pending value, and a second flush
    // writes it.
    EXPECT_TRUE(ini.Flush());
    EXPECT_EQ(TIniFile(p).ReadString(QStringLiteral("Main"), QStringLiteral("Long"), QString()).size(), 6000);
}

TEST(IniFile, NamesCompareWithoutCaseAndNewSectionsAppend)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.ini"));
    ASSERT_TRUE(testutil::WriteFile(p, "[Main]\nKey=1\n"));
    TIniFile ini(p);
    // Lower-case "main" and upper-case "KEY" still find [Main] Key=1.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("main"), QStringLiteral("KEY"), 0), 1);
    ini.WriteString(QStringLiteral("Second"), QStringLiteral("a"), QStringLiteral("line1\nline2"));
    ASSERT_TRUE(ini.Flush());
    TIniFile again(p);
    // The value comes back with its line break turned into a space, so it stays on one INI line.
    EXPECT_EQ(again.ReadString(QStringLiteral("second"), QStringLiteral("a"), QString()),
              QStringLiteral("line1 line2"));
    // Adding the new section leaves the existing [Main] entry readable.
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Main"), QStringLiteral("Key"), 0), 1);
}
