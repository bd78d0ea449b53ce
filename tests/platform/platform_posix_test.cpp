/*
 * Tests the POSIX side of the platform layer. It covers where the launcher's temporary folder is
 * placed and how it is closed to others, and how files from the shared temporary folder of earlier
 * versions are moved in. It also checks that folder handles do not follow symbolic links. The
 * fixture points XDG_CACHE_HOME and TMPDIR at folders inside a test folder and restores the saved
 * variables afterwards. Modes are read with lstat, so a link's own mode is seen rather than its
 * target's.
 */
#include "platform/folder.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;

namespace {
// Returns the permission bits, masked with 07777 to drop the file-type bits. It returns 0 when
// lstat fails, as for a missing entry.
mode_t ModeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// True only when the whole buffer was written; a short write counts as failure.
bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An empty array stands for a missing or unreadable file, which the legacy cases use to mean that
// no new file appeared.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The launcher's temporary folder and the shared one of earlier versions, both in a test folder.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // HOME is saved too, because one test changes it. A null value means the variable was
        // unset, so TearDown unsets it again rather than leaving it empty.
        saved_ = {{"XDG_CACHE_HOME", qgetenv("XDG_CACHE_HOME")}, {"TMPDIR", qgetenv("TMPDIR")},
                  {"HOME", qgetenv("HOME")}};
        QDir(dir_.path()).mkpath(QStringLiteral("cache"));
        QDir(dir_.path()).mkpath(QStringLiteral("shared"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache()));
        qputenv("TMPDIR", QFile::encodeName(Shared()));
    }
    void TearDown() override
    {
        for (const auto &[name, value] : saved_)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    QString Cache() const { return dir_.filePath(QStringLiteral("cache")); }
    QString Shared() const { return dir_.filePath(QStringLiteral("shared")); }
    // Resolved and ending in a slash, in the form TempFolder returns.
    QString Ours() const { return QFileInfo(Cache()).canonicalFilePath() + QStringLiteral("/vantor-launcher/"); }

    QTemporaryDir dir_;
    std::vector<std::pair<const char *, QByteArray>> saved_;
};
} // namespace

// The remembered account lies in this folder: nobody else may enter it, even when an older
// version or the user made it open.
TEST_F(TempFolderTest, IsTheUsersOwnCacheFolderClosedToOthers)
{
    const struct {
        const char *what;
        int existingMode; // 0: missing
    } cases[] = {{"made", 0}, {"open to all", 0755}, {"already private", 0700}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the folder, then may create it with a given mode. TempFolder
        // must either make it 0700 or tighten it to 0700.
        QDir(Ours()).removeRecursively();
        if (c.existingMode) {
            ASSERT_TRUE(QDir().mkpath(Ours()));
            ASSERT_EQ(::chmod(QFile::encodeName(Ours()).constData(), mode_t(c.existingMode)), 0);
        }
        EXPECT_EQ(TempFolder(), Ours());
        EXPECT_EQ(ModeOf(Ours()), 0700u);
    }
    // Not the shared folder, however TMPDIR is set.
    EXPECT_FALSE(TempFolder().startsWith(QFileInfo(Shared()).canonicalFilePath()));
    // The legacy folder is TMPDIR itself, resolved, with a trailing slash.
    EXPECT_EQ(LegacyTempFolder(), QFileInfo(Shared()).canonicalFilePath() + QLatin1Char('/'));
}

TEST_F(TempFolderTest, WithoutACacheVariableTheHomeCacheIsUsed)
{
    const QString home = dir_.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    // An empty value and a relative one both fall back to HOME/.cache.
    for (const char *value : {"", "relative/cache"}) { // a relative value is ignored
        SCOPED_TRACE(value);
        qputenv("XDG_CACHE_HOME", value);
        EXPECT_EQ(TempFolder(), QFileInfo(home).canonicalFilePath() + QStringLiteral("/.cache/vantor-launcher/"));
    }
}

TEST_F(TempFolderTest, NoFolderWhereAFileStandsInItsPlace)
{
    // A plain file taking the folder's name makes both calls return an empty string.
    ASSERT_TRUE(Write(Cache() + QStringLiteral("/vantor-launcher"), "not a folder"));
    EXPECT_EQ(TempFolder(), QString());
    EXPECT_EQ(MakeTempFile(), QString());
}

TEST_F(TempFolderTest, TempFilesAreForTheUserAlone)
{
    const QString f = MakeTempFile(QStringLiteral(".part"));
    ASSERT_FALSE(f.isEmpty());
    EXPECT_TRUE(f.startsWith(Ours()));
    EXPECT_EQ(ModeOf(f), 0600u);
}

// A file an earlier version left in the shared folder moves once; a file already in the new place
// is the newer one and stays; what is not a plain file of ours is left alone.
TEST_F(TempFolderTest, LegacyFilesMoveOnce)
{
    const QString oldPath = Shared() + QStringLiteral("/Vantor 演示.ini");
    // TempFolder ends in a slash, so the name is appended directly.
    const QString newPath = TempFolder() + QStringLiteral("Vantor 演示.ini");
    const struct {
        const char *what;
        bool oldIsLink;
        bool newExists;
        bool adopted;
        QByteArray newContent;
    } cases[] = {
        {"only the old file", false, false, true, "old"},
        {"both: the new one stays", false, true, true, "new"},
        {"the old name is a link", true, false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(oldPath);
        QFile::remove(newPath);
        // Written in every case. In the link case the old name points here, so the check can prove
        // that the target stayed untouched.
        const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere.ini"));
        ASSERT_TRUE(Write(elsewhere, "old"));
        if (c.oldIsLink) {
            ASSERT_TRUE(QFile::link(elsewhere, oldPath));
        } else {
            ASSERT_TRUE(Write(oldPath, "old"));
        }
        ::chmod(QFile::encodeName(c.oldIsLink ? elsewhere : oldPath).constData(), 0644);
        if (c.newExists) {
            ASSERT_TRUE(Write(newPath, "new"));
        }
        EXPECT_EQ(AdoptLegacyFile(oldPath, newPath), c.adopted);
        EXPECT_EQ(Read(newPath), c.newContent);
        if (c.adopted) {
            EXPECT_FALSE(QFileInfo::exists(oldPath));
            if (!c.newExists) {
                // The moved file was 0644 and becomes owner-only. When a new file already existed,
                // its mode is not checked.
                EXPECT_EQ(ModeOf(newPath), 0600u);
            }
            // With the old file gone, a second call finds nothing and returns false.
            EXPECT_FALSE(AdoptLegacyFile(oldPath, newPath)) << "moved once";
        } else {
            // A refused link stays a link, and its target keeps its content.
            EXPECT_TRUE(QFileInfo(oldPath).isSymLink());
            EXPECT_EQ(Read(elsewhere), QByteArray("old"));
        }
    }
}

// A link inside the folder is neither entered nor written through, wherever it points.
TEST(FolderHandlePosix, LinksAreNotFollowed)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("to-folder"))));
    // new.txt does not exist yet, so following this link would create it outside the folder.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("new.txt")), dir.filePath(QStringLiteral("to-file"))));
    QString why;
    const TFolderHandle root = TFolderHandle::Open(dir.path(), &why);
    ASSERT_TRUE(root.IsOpen()) << why.toStdString();
    TFsFault fault = TFsFault::fsNone;
    EXPECT_FALSE(root.OpenFolder(QStringLiteral("to-folder"), &fault, &why).IsOpen());
    EXPECT_EQ(fault, TFsFault::fsOther);
    EXPECT_FALSE(root.CreateNew(QStringLiteral("to-file"), &fault, &why).IsOpen());
    // The dangling link counts as an existing entry, and nothing is written through it.
    EXPECT_EQ(fault, TFsFault::fsExists);
    EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("new.txt"))));
    // Permissions follow the umask the process has.
    TFileHandle f = root.CreateNew(QStringLiteral("x"), &fault, &why);
    ASSERT_TRUE(f.IsOpen());
    // umask can only be read by setting it, so the old mask is taken and put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // 0777 is requested with the umask bits removed: under a mask of 022 the file ends up 0755.
    f.SetPermissions(0777);
    ASSERT_TRUE(f.Close(&why));
    EXPECT_EQ(ModeOf(dir.filePath(QStringLiteral("x"))), mode_t(0777 & ~mask));
}
