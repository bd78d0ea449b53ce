// The client folder: its marks, version comparison, file lists, the registry values, the choice
// of the folder at start, the launcher copy in it and its Game.exe.
#include "common/testutil.h"
#include "format/versionnote.h"
#include "install/clientfolder.h"
#include "install/fileversion.h"
#include "peversionfixture.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// A file that carries our version note with the given description and version.
QByteArray NoteFile(const char *description, const char *version)
{
    QByteArray desc = QByteArray("FileDescription") + '\0' + description + '\0' + "FileVersion" + '\0' + version + '\0';
    desc.append('\0');
    while (desc.size() % 4)
        desc.append('\0');
    QByteArray note;
    // Appends v to note as four little-endian bytes, low byte first.
    auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            note.append(char((v >> (8 * i)) & 0xFF));
    };
    // The header is three 32-bit words (name size, descriptor size, type), followed by the name
    // bytes and then the descriptor.
    put32(versionnote::kNameSize);
    put32(quint32(desc.size()));
    put32(versionnote::kType);
    note.append(versionnote::kName, sizeof versionnote::kName);
    note += desc;
    // The note sits between 64 and 32 filler bytes, so the reader has to find it inside the file
    // rather than at either end.
    return QByteArray(64, 'x') + note + QByteArray(32, 'y');
}

// Each test gets its own temporary folder. Path resolves names inside it, and Context points the
// registry file there too, so registry values never outlive a test.
class ClientFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString &rel) const { return dir_.filePath(rel); }
    // folder must end in a slash, because the mark names are appended to it directly.
    void MakeClient(const QString &folder)
    {
        QDir().mkpath(folder + QStringLiteral("mod_launcher"));
        QDir().mkpath(folder + QStringLiteral("mod_vesk"));
        testutil::WriteFile(folder + QStringLiteral("libcocos2d.dll"), "dll");
    }
    // Channel 7 is the default. The registry file is the same for every context in a test, which
    // lets a later start see what an earlier one remembered.
    TInstallContext Context(const QString &ownPath, int channel = 7)
    {
        TInstallContext ctx;
        ctx.OwnPath = ownPath;
        ctx.RegistryFile = Path(QStringLiteral("registry.ini"));
        ctx.Channel = channel;
        ctx.AppName = QStringLiteral("Vantor");
        return ctx;
    }
    QTemporaryDir dir_;
};

// Only the case with all three marks passes. Missing any one fails, and a folder named
// libcocos2d.dll does not count, so that mark must be a regular file.
TEST_F(ClientFolderTest, ClientFolderNeedsAllThreeMarks)
{
    struct Case {
        bool launcherDir, veskDir, dllFile, dllAsFolder, expected;
    } cases[] = {
        {true, true, true, false, true},   {false, true, true, false, false}, {true, false, true, false, false},
        {true, true, false, false, false}, {true, true, false, true, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own folder c0/, c1/ and so on. n is already incremented when it is
        // printed, so failure messages count cases from 1.
        const QString folder = Path(QStringLiteral("c%1/").arg(n++));
        QDir().mkpath(folder);
        if (c.launcherDir)
            QDir().mkpath(folder + QStringLiteral("mod_launcher"));
        if (c.veskDir)
            QDir().mkpath(folder + QStringLiteral("mod_vesk"));
        if (c.dllFile)
            testutil::WriteFile(folder + QStringLiteral("libcocos2d.dll"), "x");
        if (c.dllAsFolder)
            QDir().mkpath(folder + QStringLiteral("libcocos2d.dll"));
        EXPECT_EQ(IsClientFolder(folder), c.expected) << n;
    }
}

// Parts are compared as numbers ("2" < "10") and give 1, -1 or 0. A different count of parts gives
// -2 whichever side is longer, even when one side is empty. A non-numeric part such as "x" sorts
// below "0".
TEST(CompareVersion, PartByPart)
{
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"1.0.0.10", "1.0.0.9", 1},
        {"1.0.0.9", "1.0.0.10", -1},
        {"1.0.0.10", "1.0.1", -2},
        {"1.2.3", "1.2.3", 0},
        {"1.x", "1.0", -1},
        {"1.0", "1.x", 1},
        {"", "", 0},
        {"2", "10", -1},
        {"1.0.0.0", "", -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareVersion(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.result) << c.a << " / " << c.b;
}

// The limit covers the whole file name including ".exe", counted in ANSI (GBK) bytes.
// "凡陀凡陀凡陀凡陀凡陀凡a" is 23 bytes, so name plus ".exe" is 27, and cutting at 24 keeps only the dot of
// the extension.
TEST(LauncherCopyName, AtMost24AnsiBytesNeverHalfACharacter)
{
    EXPECT_EQ(LauncherCopyName(QStringLiteral("Vantor")), QStringLiteral("Vantor.exe"));
    const QString twenty = QStringLiteral("凡陀凡陀凡陀凡陀凡陀"); // 20 bytes in GBK
    EXPECT_EQ(LauncherCopyName(twenty), twenty + QStringLiteral(".exe"));
    const QString name = LauncherCopyName(QStringLiteral("凡陀凡陀凡陀凡陀凡陀凡陀x")); // 25 + 4 bytes
    // The 25-byte name plus ".exe" is 29 bytes, so it must be cut, and the cut may not split a
    // two-byte character.
    EXPECT_LE(platform::ToAnsi(name).size(), 24);
    EXPECT_FALSE(name.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_EQ(LauncherCopyName(QStringLiteral("凡陀凡陀凡陀凡陀凡陀凡a")), QStringLiteral("凡陀凡陀凡陀凡陀凡陀凡a."));
}

// ListFiles replaces the list's contents rather than appending, so "stale" is gone. The wildcard
// matches regardless of case, directories are skipped even when their name matches, and full paths
// come back.
TEST_F(ClientFolderTest, ListFilesMatchesWithoutCaseAndOnlyFiles)
{
    testutil::WriteFile(Path(QStringLiteral("l/a.exe")), "a");
    testutil::WriteFile(Path(QStringLiteral("l/B.EXE")), "b");
    testutil::WriteFile(Path(QStringLiteral("l/c.txt")), "c");
    QDir().mkpath(Path(QStringLiteral("l/folder.exe")));
    QStringList list{QStringLiteral("stale")};
    ListFiles(list, Path(QStringLiteral("l/*.exe")));
    // Sorted first, because the order of the listing is not part of what is checked.
    list.sort();
    EXPECT_EQ(list, (QStringList{Path(QStringLiteral("l/B.EXE")), Path(QStringLiteral("l/a.exe"))}));
    ListFiles(list, Path(QStringLiteral("missing/*.exe")));
    EXPECT_TRUE(list.isEmpty());
}

// Reading a value that was never written returns false. Names are matched regardless of case
// (written "Path3", read "path3"), and the stored path comes back without surrounding spaces.
TEST_F(ClientFolderTest, RegistryValuesAreTrimmedAndEmptyIsFalse)
{
    const QString reg = Path(QStringLiteral("registry.ini"));
    QString value;
    EXPECT_FALSE(ReadRegPath(QLatin1String(clientfolder::kRegistryKey), QStringLiteral("Path3"), value, reg));
    EXPECT_TRUE(WriteRegPath(QLatin1String(clientfolder::kRegistryKey), QStringLiteral("Path3"),
                             QStringLiteral("  /games/client/ "), reg));
    EXPECT_TRUE(ReadRegPath(QLatin1String(clientfolder::kRegistryKey), QStringLiteral("path3"), value, reg));
    EXPECT_EQ(value, QStringLiteral("/games/client/"));
    // Writing fails when the registry file's parent folder is a regular file, because the file
    // cannot be created there.
    testutil::WriteFile(Path(QStringLiteral("a-file")), "not a folder");
    EXPECT_FALSE(WriteRegPath(QLatin1String(clientfolder::kRegistryKey), QStringLiteral("Path3"), QStringLiteral("x"),
                              Path(QStringLiteral("a-file/registry.ini"))));
}

// A launcher inside a client folder returns that folder, with its trailing slash, as the client,
// and the registry file is never created.
TEST_F(ClientFolderTest, StartedInsideAClientFolderUsesItAndTouchesNothing)
{
    const QString client = Path(QStringLiteral("game/"));
    MakeClient(client);
    testutil::WriteFile(client + QStringLiteral("launcher"), "me");
    const TInstallContext ctx = Context(client + QStringLiteral("launcher"));
    bool inClient = false;
    EXPECT_EQ(DecideClientFolder(ctx, GatherOwnFileInfo(ctx.OwnPath), &inClient), client);
    EXPECT_TRUE(inClient);
    EXPECT_FALSE(QFileInfo::exists(ctx.RegistryFile));
}

// With no remembered folder, GameClient<channel>/ is created beside the launcher and stored under
// Path<channel>. Here that is GameClient7 and Path7.
TEST_F(ClientFolderTest, FirstStartElsewhereMakesGameClientOfTheChannelAndRemembersIt)
{
    testutil::WriteFile(Path(QStringLiteral("desktop/launcher")), "me");
    const TInstallContext ctx = Context(Path(QStringLiteral("desktop/launcher")), 7);
    bool inClient = true;
    const QString expected = Path(QStringLiteral("desktop/GameClient7/"));
    EXPECT_EQ(DecideClientFolder(ctx, GatherOwnFileInfo(ctx.OwnPath), &inClient), expected);
    EXPECT_FALSE(inClient);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    QString remembered;
    ASSERT_TRUE(
        ReadRegPath(QLatin1String(clientfolder::kRegistryKey), QStringLiteral("Path7"), remembered, ctx.RegistryFile));
    EXPECT_EQ(remembered, expected);

    // The remembered folder is used from then on, also from another place.
    testutil::WriteFile(Path(QStringLiteral("downloads/launcher")), "me");
    const TInstallContext again = Context(Path(QStringLiteral("downloads/launcher")), 7);
    EXPECT_EQ(DecideClientFolder(again, GatherOwnFileInfo(again.OwnPath), &inClient), expected);
    // A remembered folder that is gone is replaced by a new default one.
    QDir(expected).removeRecursively();
    // The new default is made beside the launcher that is running now, in downloads, not where the
    // old one was.
    EXPECT_EQ(DecideClientFolder(again, GatherOwnFileInfo(again.OwnPath), &inClient),
              Path(QStringLiteral("downloads/GameClient7/")));
}

// The copy is named by LauncherCopyName(AppName), which is Vantor.exe. It is replaced when
// missing, older, not described as the launcher, or without a version note. A three-part version
// compares as -2, not -1, so it is not treated as older and is kept.
TEST_F(ClientFolderTest, LauncherCopyIsReplacedWhenNotALauncherOrOlder)
{
    const QString own = Path(QStringLiteral("desktop/launcher"));
    testutil::WriteFile(own, NoteFile("游戏登陆器", "1.0.0.10"));
    // The running launcher is made executable so the test can check that a replaced copy is
    // executable too.
    QFile::setPermissions(own, QFile::permissions(own) | QFile::ExeOwner);
    const QString client = Path(QStringLiteral("client/"));
    QDir().mkpath(client);
    const TInstallContext ctx = Context(own);
    // The version is read from the note inside the launcher's own file, so it is 1.0.0.10.
    const TOwnFileInfo info = GatherOwnFileInfo(own);
    EXPECT_EQ(info.Version, QStringLiteral("1.0.0.10"));
    const QString copy = client + QStringLiteral("Vantor.exe");

    struct Case {
        const char *what;
        QByteArray existing; // null: no copy yet
        bool replaced;
    } cases[] = {
        {"no copy", QByteArray(), true},
        {"older launcher", NoteFile("游戏登陆器", "1.0.0.9"), true},
        {"three-part version", NoteFile("游戏登陆器", "1.0.1"), false},
        {"same version", NoteFile("游戏登陆器", "1.0.0.10"), false},
        {"newer launcher", NoteFile("游戏登陆器", "1.0.0.11"), false},
        {"not a launcher", NoteFile("game Module", "9.9.9.9"), true},
        {"no version information", QByteArray("plain"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(copy);
        if (!c.existing.isNull())
            testutil::WriteFile(copy, c.existing + "copy"); // told apart from the running launcher
        PlaceLauncher(ctx, info, client);
        // Each existing copy has "copy" appended, so its bytes match the running launcher's only
        // if PlaceLauncher wrote over it.
        EXPECT_EQ(testutil::ReadFile(copy) == testutil::ReadFile(own), c.replaced);
        if (c.replaced) {
            EXPECT_TRUE(QFileInfo(copy).isExecutable());
        }
    }
}

// The default fixture image carries the description "game Module", while the other image says
// "Updater". Only the first counts as the game.
TEST_F(ClientFolderTest, GameExeIsTheGame)
{
    const QString client = Path(QStringLiteral("client/"));
    const QByteArray game = fixture::PeImage(fixture::PeVersion{});
    fixture::PeVersion otherVersion;
    otherVersion.strings = {{QStringLiteral("FileDescription"), QStringLiteral("Updater")}};
    const QByteArray other = fixture::PeImage(otherVersion);

    // Missing: the executable described as the game is copied to the name.
    testutil::WriteFile(client + QStringLiteral("updater.exe"), other);
    // The upper-case ".EXE" shows that the scan finds executables regardless of case. The source
    // is copied, not moved, so Vesk.EXE stays.
    testutil::WriteFile(client + QStringLiteral("Vesk.EXE"), game);
    EnsureGameExe(client);
    EXPECT_EQ(testutil::ReadFile(client + QStringLiteral("Game.exe")), game);
    EXPECT_TRUE(QFileInfo::exists(client + QStringLiteral("Vesk.EXE")));

    // Present but not the game: replaced.
    testutil::WriteFile(client + QStringLiteral("Game.exe"), other);
    EnsureGameExe(client);
    EXPECT_EQ(testutil::ReadFile(client + QStringLiteral("Game.exe")), game);

    // The game already: left alone (the scan would copy the same bytes; it must not even look).
    testutil::WriteFile(client + QStringLiteral("Game.exe"), game + QByteArray("tail"));
    EnsureGameExe(client);
    EXPECT_EQ(testutil::ReadFile(client + QStringLiteral("Game.exe")), game + QByteArray("tail"));
}

} // namespace
