// Zip and RAR extraction: names, nested folders, every kind of hostile entry (nothing may appear
// outside the target folder), temporary names, permissions, the stop flag.
#include "archive/archive.h"
#include "archivefixture.h"
#include "common/testutil.h"
#include "platform/codepage.h"
#include "platform/system.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace vantor;
using fixture::ArchiveEntry;
using fixture::EntryKind;

namespace {

// One regular file entry. With utf8Flag false, the zip entry does not mark its name as UTF-8, so
// the reader must work out the name's encoding itself.
ArchiveEntry File(const QByteArray &name, const QByteArray &data, bool utf8Flag = true)
{
    ArchiveEntry e;
    e.name = name;
    e.data = data;
    e.utf8Flag = utf8Flag;
    return e;
}
// For a link, data holds the target path. kind picks a symbolic or a hard link.
ArchiveEntry Link(const QByteArray &name, const QByteArray &target, EntryKind kind = EntryKind::Symlink)
{
    ArchiveEntry e;
    e.name = name;
    e.data = target;
    e.kind = kind;
    return e;
}

// A sandbox: <root>/target is where archives go; everything else under <root> must stay as the
// test made it.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // target_ is sandbox/target. The rest of the sandbox is what Outside() watches.
        ASSERT_TRUE(dir_.isValid());
        target_ = dir_.filePath(QStringLiteral("sandbox/target"));
        ASSERT_TRUE(QDir().mkpath(target_));
    }
    QString Write(const QString &name, const QByteArray &bytes)
    {
        // Archives are written at the top of dir_, not in the sandbox, so they never show up in
        // Outside().
        const QString p = dir_.filePath(name);
        EXPECT_TRUE(testutil::WriteFile(p, bytes));
        return p;
    }
    // Every path under the sandbox but outside the target folder.
    QStringList Outside() const
    {
        // Lists every entry under sandbox, hidden and system ones included. FollowSymlinks is not
        // given, so a link is listed and not entered. The "/" in the prefix test keeps a sibling
        // such as "target2" counted as outside.
        QStringList out;
        QDirIterator it(dir_.filePath(QStringLiteral("sandbox")),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p != target_ && !p.startsWith(target_ + QLatin1Char('/')))
                out << p;
        }
        return out;
    }
    QStringList TemporaryLeftovers() const
    {
        QStringList out;
        // Hidden is needed because the temporary names begin with a dot, which Qt treats as hidden
        // on Unix.
        QDirIterator it(target_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (QFileInfo(p).fileName().startsWith(QLatin1String(".vtmp-")))
                out << p;
        }
        return out;
    }
    QByteArray Read(const QString &rel) const { return testutil::ReadFile(target_ + QLatin1Char('/') + rel); }

    QTemporaryDir dir_;
    QString target_;
};

TEST_F(ArchiveTest, ZipNamesNestedFoldersAndContents)
{
    // 3 × 1024 × 1024 + 17 = 3,145,745 bytes.
    const QByteArray big(3 * 1024 * 1024 + 17, 'z');
    QList<ArchiveEntry> entries{
        File("top.txt", "top"),
        File(QStringLiteral("数据/子目录/说明.txt").toUtf8(), "nested utf-8"), // no folder entries
        File("deep/a/b/c/big.bin", big),
        File(QStringLiteral("gbk名字.txt").toUtf8(), "raw utf-8 without the flag", false),
        File(platform::ToAnsi(QStringLiteral("旧工具.txt")), "gbk name without the flag", false),
        File("win\\style\\path.txt", "backslashes"),
        File("./dot/./name.txt", "dots"),
    };
    // entries[2] is big.bin, which is deflated. entries[0] is top.txt, which stores mode 0755.
    entries[2].deflate = true;
    entries[0].mode = 0755;
    const QString zip = Write(QStringLiteral("a.zip"), fixture::MakeZip(entries));

    QList<TArchiveEntry> listed;
    // listed[1] carries the UTF-8 flag. listed[4] has no flag and a name from platform::ToAnsi.
    // Both are expected back as the same Unicode text.
    ASSERT_TRUE(ListArchive(zip, TArchiveKind::akZip, &listed));
    ASSERT_EQ(listed.size(), entries.size());
    EXPECT_EQ(listed[1].Name, QStringLiteral("数据/子目录/说明.txt"));
    EXPECT_EQ(listed[4].Name, QStringLiteral("旧工具.txt"));

    QString error;
    ASSERT_TRUE(ExtractArchive(zip, TArchiveKind::akZip, target_, {}, &error)) << error.toStdString();
    EXPECT_EQ(Read(QStringLiteral("top.txt")), "top");
    EXPECT_EQ(Read(QStringLiteral("数据/子目录/说明.txt")), "nested utf-8");
    EXPECT_EQ(Read(QStringLiteral("deep/a/b/c/big.bin")), big);
    EXPECT_EQ(Read(QStringLiteral("gbk名字.txt")), "raw utf-8 without the flag");
    EXPECT_EQ(Read(QStringLiteral("旧工具.txt")), "gbk name without the flag");
    // Backslashes are expected to become folder separators, and "./" parts to be dropped.
    EXPECT_EQ(Read(QStringLiteral("win/style/path.txt")), "backslashes");
    EXPECT_EQ(Read(QStringLiteral("dot/name.txt")), "dots");
    // The stored mode is kept where files have one (Windows files have no execute bit).
    EXPECT_EQ(QFileInfo(target_ + QStringLiteral("/top.txt")).isExecutable(), !platform::kWindows);
    // dot/name.txt stores no mode, so it must not come out executable.
    EXPECT_FALSE(QFileInfo(target_ + QStringLiteral("/dot/name.txt")).isExecutable());
    EXPECT_TRUE(TemporaryLeftovers().isEmpty());
    EXPECT_TRUE(Outside().isEmpty());
}

TEST_F(ArchiveTest, StoredRar4AndRar5)
{
    const QList<ArchiveEntry> entries{
        File("readme.txt", "plain"),
        File(QStringLiteral("资源/图片/花.png").toUtf8(), QByteArray(70000, '\x89')),
        File("bin/tool", "#!/bin/sh\n"),
    };
    QList<ArchiveEntry> withFolder = entries;
    ArchiveEntry folder;
    folder.name = "empty/folder";
    folder.kind = EntryKind::Folder;
    withFolder << folder;
    // Index 2 is bin/tool, which is given mode 0755.
    withFolder[2].mode = 0755;

    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {{"rar4", fixture::MakeRar4(withFolder)}, {"rar5", fixture::MakeRar5(withFolder)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QString::fromLatin1(c.name) + QStringLiteral(".rar"), c.bytes);
        // Each format extracts into its own subfolder of target_, so the two runs cannot overwrite
        // each other.
        const QString out = dir_.filePath(QStringLiteral("sandbox/target/") + QLatin1String(c.name));

        TRarReader rar;
        QStringList listed;
        rar.OnListFile = [&](const TArchiveEntry &e) {
            // A trailing "/" marks the folder entry in the listing.
            listed << e.Name + (e.Folder ? QStringLiteral("/") : QString());
        };
        QString error;
        ASSERT_TRUE(rar.OpenArchive(path, &error)) << error.toStdString();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("readme.txt"), QStringLiteral("资源/图片/花.png"),
                                       QStringLiteral("bin/tool"), QStringLiteral("empty/folder/")}));
        ASSERT_TRUE(rar.ExtractAll(out, &error)) << error.toStdString();
        // The loop goes over entries, not withFolder, because the folder entry has no data to
        // compare.
        for (const ArchiveEntry &e : entries)
            EXPECT_EQ(testutil::ReadFile(out + QLatin1Char('/') + QString::fromUtf8(e.name)), e.data)
                << e.name.constData();
        EXPECT_TRUE(QFileInfo(out + QStringLiteral("/empty/folder")).isDir());
        EXPECT_EQ(QFileInfo(out + QStringLiteral("/bin/tool")).isExecutable(), !platform::kWindows);

        // A zip reader does not take a RAR archive.
        EXPECT_FALSE(ExtractArchive(path, TArchiveKind::akZip, out, {}, &error));
    }
}

// Every hostile entry kind, in zip and (where the format can say it) RAR 5: the extraction fails
// and nothing appears outside the target folder.
TEST_F(ArchiveTest, HostileEntriesWriteNothingOutside)
{
    // The absolute path of the sandbox, used both as an absolute entry name and as a link target.
    const QByteArray sandbox = QFile::encodeName(dir_.filePath(QStringLiteral("sandbox")));
    const QByteArray outsideAbs = sandbox + "/abs-evil.txt";
    struct Case {
        const char *what;
        QList<ArchiveEntry> entries;
    };
    const QList<Case> cases{
        {"dot-dot", {File("../evil.txt", "x")}},
        {"dot-dot deeper", {File("ok/../../evil.txt", "x")}},
        {"dot-dot backslash", {File("ok\\..\\..\\evil.txt", "x")}},
        {"absolute", {File(outsideAbs, "x")}},
        {"drive", {File("C:/evil.txt", "x")}},
        {"symlink out", {Link("link", sandbox)}},
        {"symlink relative out", {Link("link", "../..")}},
        {"symlink then file through it", {Link("through", sandbox), File("through/evil.txt", "x")}},
        {"hardlink out", {Link("hard", "../victim.txt", EntryKind::Hardlink)}},
    };
    // victim.txt is written before the before snapshot. The hard-link case then checks that its
    // content is still "victim".
    testutil::WriteFile(QString::fromUtf8(sandbox) + QStringLiteral("/victim.txt"), "victim");
    const QStringList before = Outside();

    for (const Case &c : cases) {
        for (const char *format : {"zip", "rar5"}) {
            const bool zip = QByteArray(format) == "zip";
            // Zip has no hard links.
            if (zip && c.entries.first().kind == EntryKind::Hardlink)
                continue;
            SCOPED_TRACE(std::string(c.what) + " / " + format);
            const QString path = Write(QStringLiteral("hostile.") + QLatin1String(format),
                                       zip ? fixture::MakeZip(c.entries) : fixture::MakeRar5(c.entries));
            QString error;
            EXPECT_FALSE(ExtractArchive(path, zip ? TArchiveKind::akZip : TArchiveKind::akRar, target_, {}, &error));
            // Every case must fail with an error beginning "refused entry", not with some other
            // read error.
            EXPECT_TRUE(error.startsWith(QLatin1String("refused entry"))) << error.toStdString();
            EXPECT_EQ(Outside(), before);
            EXPECT_EQ(testutil::ReadFile(QString::fromUtf8(sandbox) + QStringLiteral("/victim.txt")), "victim");
            // No link entry of the archive may remain inside target_ either.
            EXPECT_FALSE(QFileInfo(target_ + QStringLiteral("/link")).exists());
        }
    }
}

// A link already in the target folder (not from the archive) is not followed either.
TEST_F(ArchiveTest, ExistingLinkInTheTargetIsNotFollowed)
{
    const QString outside = dir_.filePath(QStringLiteral("sandbox/elsewhere"));
    ASSERT_TRUE(QDir().mkpath(outside));
    // A symbolic link inside target_ points to sandbox/elsewhere. Writing planted/evil.txt through
    // it would put a file outside the target.
    ASSERT_TRUE(QFile::link(outside, target_ + QStringLiteral("/planted")));
    const QString zip = Write(QStringLiteral("p.zip"), fixture::MakeZip({File("planted/evil.txt", "x")}));
    QString error;
    EXPECT_FALSE(ExtractArchive(zip, TArchiveKind::akZip, target_, {}, &error));
    EXPECT_TRUE(QDir(outside).isEmpty());
}

// A file is written under a temporary name and renamed only when complete: a damaged entry (a
// checksum that does not match, or an archive cut off inside it) leaves the old file of that name
// as it was, and no temporary file behind. (libarchive checks the data checksum of zip entries;
// for stored RAR entries it does not, so those are cut off instead.)
TEST_F(ArchiveTest, DamagedEntryKeepsTheOldFile)
{
    testutil::WriteFile(target_ + QStringLiteral("/b.txt"), "old b");
    QList<ArchiveEntry> entries{File("a.txt", "new a"), File("b.txt", QByteArray(100000, 'b'))};
    QList<ArchiveEntry> badCrc = entries;
    badCrc[1].badCrc = true;
    // Keeps everything up to 5,000 bytes past the start of the first run of 1,000 'b' bytes. If
    // b.txt's data starts at offset N, the archive is N + 5000 bytes long, which cuts it inside
    // that entry's 100,000 bytes.
    auto cut = [](QByteArray b) { return b.left(b.indexOf(QByteArray(1000, 'b')) + 5000); };
    struct Case {
        const char *what;
        QByteArray bytes;
        TArchiveKind kind;
    } cases[] = {
        {"zip bad crc", fixture::MakeZip(badCrc), TArchiveKind::akZip},
        {"zip cut", cut(fixture::MakeZip(entries)), TArchiveKind::akZip},
        {"rar4 cut", cut(fixture::MakeRar4(entries)), TArchiveKind::akRar},
        {"rar5 cut", cut(fixture::MakeRar5(entries)), TArchiveKind::akRar},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Write(QStringLiteral("bad.archive"), c.bytes);
        QString error;
        EXPECT_FALSE(ExtractArchive(path, c.kind, target_, {}, &error));
        EXPECT_EQ(Read(QStringLiteral("b.txt")), "old b");
        // a.txt was complete before b.txt failed, yet it must not be installed.
        EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/a.txt"))) << "nothing of a failed archive is installed";
        EXPECT_TRUE(TemporaryLeftovers().isEmpty());
    }
}

// The sizes in an archive's headers are claims. An entry of 1,000 real bytes whose headers
// declare more (or fewer) fails the archive, and none of its entries is installed; a declared
// total beyond the free space is refused before anything is written.
TEST_F(ArchiveTest, DeclaredSizesAreNotTrusted)
{
    // 2^40 = 1,099,511,627,776 bytes.
    constexpr qint64 kTiB = qint64(1) << 40;
    testutil::WriteFile(target_ + QStringLiteral("/b.txt"), "old b");
    const QByteArray real(1000, 'r');
    struct Case {
        const char *what;
        qint64 declared;
        bool deflate;
        const char *why; // in the error
    };
    // why is searched for in the error. The empty string of the "fewer" case is contained in any
    // text, so that case checks only that extraction fails.
    const Case cases[] = {
        {"1 TiB + 1,000 declared", kTiB + 1000, false, "free"},
        {"1 TiB + 1,000 declared, deflated", kTiB + 1000, true, "free"},
        {"ten bytes more", 1010, false, "1010"},
        {"ten bytes more, deflated", 1010, true, "1010"},
        {"fewer", 10, false, ""},
    };
    for (const Case &c : cases) {
        for (const char *format : {"zip", "rar5"}) {
            const bool zip = QByteArray(format) == "zip";
            // The RAR 5 builder is not used for deflated entries, so those cases run for zip only.
            if (!zip && c.deflate)
                continue;
            SCOPED_TRACE(std::string(c.what) + " / " + format);
            ArchiveEntry liar = File("b.txt", real);
            liar.declaredSize = c.declared;
            liar.deflate = c.deflate;
            const QList<ArchiveEntry> entries{File("sub/a.txt", "new a"), liar, File("c.txt", "new c")};
            const QString path =
                Write(QStringLiteral("liar.") + QLatin1String(format), zip ? fixture::MakeZip(entries) : fixture::MakeRar5(entries));
            QList<TArchiveEntry> listed;
            ASSERT_TRUE(ListArchive(path, zip ? TArchiveKind::akZip : TArchiveKind::akRar, &listed));
            ASSERT_EQ(listed.size(), 3);
            // The listing reports the header's claim, so Size equals the declared value, not the
            // 1,000 real bytes.
            EXPECT_EQ(listed[1].Size, c.declared) << "the fixture declares what it says";
            QString error;
            EXPECT_FALSE(ExtractArchive(path, zip ? TArchiveKind::akZip : TArchiveKind::akRar, target_, {}, &error));
            EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
            EXPECT_EQ(Read(QStringLiteral("b.txt")), "old b");
            EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/sub"))) << "no folder of it either";
            EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/c.txt")));
            EXPECT_TRUE(TemporaryLeftovers().isEmpty());
            // Into a folder that does not exist yet: the free space is that of the nearest
            // existing folder, and a refused archive does not make it.
            const QString fresh = target_ + QStringLiteral("/fresh/deeper");
            EXPECT_FALSE(ExtractArchive(path, zip ? TArchiveKind::akZip : TArchiveKind::akRar, fresh, {}, &error));
            // Only the cases above 1 TiB are refused before anything is written, so only they must
            // leave fresh/ uncreated. The other cases may create it, hence the removal after each
            // round.
            if (c.declared > kTiB) {
                EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/fresh")));
            }
            QDir(target_ + QStringLiteral("/fresh")).removeRecursively();
        }
    }
    // max + 5 would overflow a qint64. The sum is expected to stay at the largest value instead.
    EXPECT_EQ(DeclaredTotal({{QStringLiteral("a"), false, std::numeric_limits<qint64>::max()},
                             {QStringLiteral("b"), false, 5},
                             {QStringLiteral("f"), true, 7}}),
              std::numeric_limits<qint64>::max())
        << "a sum that would overflow stays at the largest value";
}

// The disk fills part-way through an archive (a file-size limit on this process): the
// extraction stops with the reason, and nothing of the archive is installed.
TEST_F(ArchiveTest, AFullDiskStopsTheExtractionAndInstallsNothing)
{
    testutil::WriteFile(target_ + QStringLiteral("/b.bin"), "old b");
    const QList<ArchiveEntry> entries{File("a.txt", "new a"), File("b.bin", QByteArray(300000, 'b'))};
    for (const char *format : {"zip", "rar4", "rar5"}) {
        SCOPED_TRACE(format);
        const QByteArray f(format);
        const QString path = Write(QStringLiteral("full.archive"), f == "zip"    ? fixture::MakeZip(entries)
                                                                  : f == "rar4" ? fixture::MakeRar4(entries)
                                                                                : fixture::MakeRar5(entries));
        QString error;
        {
            // Limits file size for this process to 100,007 bytes within this block. The 5-byte
            // a.txt fits, but the 300,000-byte b.bin cannot be written. The limit ends with the
            // block, before the retry.
            testutil::TFileSizeLimit full(100007);
            ASSERT_TRUE(full.Ok());
            EXPECT_FALSE(ExtractArchive(path, f == "zip" ? TArchiveKind::akZip : TArchiveKind::akRar, target_, {}, &error));
        }
        EXPECT_TRUE(error.startsWith(QLatin1String("cannot write b.bin"))) << error.toStdString();
        EXPECT_EQ(Read(QStringLiteral("b.bin")), "old b");
        EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/a.txt")));
        EXPECT_TRUE(TemporaryLeftovers().isEmpty());
        // With room it goes through.
        ASSERT_TRUE(ExtractArchive(path, f == "zip" ? TArchiveKind::akZip : TArchiveKind::akRar, target_, {}, &error))
            << error.toStdString();
        EXPECT_EQ(Read(QStringLiteral("b.bin")), QByteArray(300000, 'b'));
        // Restores b.bin and removes a.txt so each format starts from the same state.
        testutil::WriteFile(target_ + QStringLiteral("/b.bin"), "old b");
        QFile::remove(target_ + QStringLiteral("/a.txt"));
    }
}

TEST_F(ArchiveTest, ReplacesExistingFilesEvenReadOnlyOnes)
{
    const QString existing = target_ + QStringLiteral("/sub/x.txt");
    testutil::WriteFile(existing, "old");
    // The existing file is made read-only for its owner. Extraction is expected to replace it
    // anyway.
    QFile::setPermissions(existing, QFile::ReadOwner);
    const QString zip = Write(QStringLiteral("r.zip"), fixture::MakeZip({File("sub/x.txt", "new")}));
    QString error;
    ASSERT_TRUE(ExtractArchive(zip, TArchiveKind::akZip, target_, {}, &error)) << error.toStdString();
    EXPECT_EQ(Read(QStringLiteral("sub/x.txt")), "new");
}

TEST_F(ArchiveTest, ProgressAndStop)
{
    const QString zip =
        Write(QStringLiteral("s.zip"),
              fixture::MakeZip({File("one.bin", QByteArray(5 << 20, '1')), File("two.bin", QByteArray(1 << 20, '2'))}));
    TZipReader reader;
    reader.SetZipName(zip);
    ASSERT_TRUE(reader.ReadZip());
    EXPECT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.Filename(1), QStringLiteral("two.bin"));
    reader.SetDestDir(target_);
    std::atomic<bool> stop{false};
    // The reader reads this flag. The progress callback sets it once two.bin reports, so the stop
    // comes during the second file.
    reader.Stop = &stop;
    int starts = 0;
    QList<int> percents;
    reader.OnStartUnzip = [&] { ++starts; };
    reader.OnFilePercentDone = [&](const QString &name, int p) {
        if (name == QLatin1String("one.bin"))
            percents << p;
        else
            stop = true; // stop during the second file
    };
    QString error;
    EXPECT_FALSE(reader.Unzip(&error));
    EXPECT_EQ(error, QStringLiteral("stopped"));
    // OnStartUnzip fires once per archive, not once per file.
    EXPECT_EQ(starts, 1);
    ASSERT_FALSE(percents.isEmpty());
    // one.bin's progress runs from 0 to 100 and never goes down.
    EXPECT_EQ(percents.first(), 0);
    EXPECT_EQ(percents.last(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // A stopped archive is not installed: not even its first file, which was complete.
    EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/one.bin")));
    EXPECT_FALSE(QFileInfo::exists(target_ + QStringLiteral("/two.bin")));
    EXPECT_TRUE(TemporaryLeftovers().isEmpty());
}

TEST_F(ArchiveTest, NotAnArchive)
{
    const QString junk = Write(QStringLiteral("junk.zip"), QByteArray("this is no zip at all"));
    QString error;
    EXPECT_FALSE(ExtractArchive(junk, TArchiveKind::akZip, target_, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // A missing archive file must fail too, not just a file that is not a zip.
    EXPECT_FALSE(
        ExtractArchive(dir_.filePath(QStringLiteral("missing.zip")), TArchiveKind::akZip, target_, {}, &error));
    TZipReader reader;
    reader.SetZipName(junk);
    EXPECT_FALSE(reader.ReadZip());
}

TEST(ArchiveLayer, CheckFindsTheReadersAndTheUtf8Locale)
{
    QString error;
    EXPECT_TRUE(CheckArchiveLayer(&error)) << error.toStdString();
    // The second argument names a locale. An unknown locale must make the check fail, with its
    // name in the error.
    EXPECT_FALSE(CheckArchiveLayer(&error, "no-such-locale.UTF-8"));
    EXPECT_TRUE(error.contains(QLatin1String("no-such-locale")));
}

} // namespace
