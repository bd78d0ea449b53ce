// The update tools' download cycles against the simulator's hostings on 127.0.0.1.
#include "updatefixture.h"

#include "archive/archivefixture.h"

#include "common/testutil.h"
#include "update/tools/md5file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace vantor;

namespace {

const QChar kColon(0xFF1A);
QString Text(const char *what, const QString &name)
{
    return QString::fromUtf8(what) + kColon + name;
}

class UpdateTool : public UpdateFixture {};

TEST_F(UpdateTool, EachHostingInstallsTheFileByteForByte)
{
    struct Case {
        const char *name;
        TupDownKind kind;
        const char *page;
        const char *file;
        const char *path;
        const char *installed; // below the home folder
    };
    const Case cases[] = {
        {"http", dkHttp, "/updates/files/", "a.dat", ".\\Data\\Sub", "Data/Sub/a.dat"},
        {"baidu", dkBAIDUNetDisk, "/netdisk/baidu/s/", "a.dat", "Data", "Data/a.dat"},
        {"360", dt360NetDisk, "/netdisk/360/s/", "a.dat", "", "a.dat"},
        {"album", dkAlbum, "/album/", "album.bin", "$\\Pics", "Res/Pics/album.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TUpdateEntry e = Entry(c.kind, QString::fromUtf8(c.page) + QString::fromUtf8(c.file), c.file, c.path);
        const TToolRun run = Run(e);
        EXPECT_EQ(run.outcome, TToolOutcome::Updated) << run.raised.toStdString();
        EXPECT_EQ(run.texts, (QStringList{Text("正在检查", e.FileName), Text("正在更新", e.FileName),
                                          Text("更新完成", e.FileName)}));
        EXPECT_EQ(testutil::ReadFile(Home(c.installed)), File(c.file));
        ASSERT_FALSE(run.progress.isEmpty());
        EXPECT_EQ(run.progress.last().second, run.progress.last().first) << "progress ends at its maximum";
        EXPECT_FALSE(QFileInfo::exists(run.tempFile)) << "the temporary file goes with the tool";

        // Installed and current now: the next cycle only checks.
        const TToolRun again = Run(e);
        EXPECT_EQ(again.outcome, TToolOutcome::UpToDate);
        EXPECT_EQ(again.texts, QStringList{Text("正在检查", e.FileName)});
    }
}

TEST_F(UpdateTool, NetDiskLinksAreResolvedAndOnlyTheBaiduToolWritesItBack)
{
    TUpdateEntry baidu = Entry(dkBAIDUNetDisk, QStringLiteral("/netdisk/baidu/s/a.dat"), "a.dat", "");
    ASSERT_EQ(Run(baidu).outcome, TToolOutcome::Updated);
    EXPECT_EQ(baidu.Url, sim_->Url(QStringLiteral("/updates/files/a.dat")));

    QFile::remove(Home("a.dat"));
    TUpdateEntry disk360 = Entry(dt360NetDisk, QStringLiteral("/netdisk/360/s/a.dat"), "a.dat", "");
    ASSERT_EQ(Run(disk360).outcome, TToolOutcome::Updated);
    EXPECT_EQ(disk360.Url, sim_->Url(QStringLiteral("/netdisk/360/s/a.dat")));
    EXPECT_EQ(sim_->HitsOf(QStringLiteral("/share/downloadfile")), 1);
}

TEST_F(UpdateTool, AlbumPicturesAreFetchedInPageOrderAndDecodedInNameOrder)
{
    TUpdateEntry e = Entry(dkAlbum, QStringLiteral("/album/album.bin"), "album.bin", "");
    const TToolRun run = Run(e);
    ASSERT_EQ(run.outcome, TToolOutcome::Updated);
    // album.bin spans three pictures; the page lists them as P001, p000, p002.
    EXPECT_EQ(run.begins, 1);
    EXPECT_EQ(run.ends, 1);
    EXPECT_EQ(run.progress, (QList<QPair<qint64, qint64>>{{3, 1}, {3, 2}, {3, 3}}));
    EXPECT_EQ(testutil::ReadFile(Home("album.bin")), File("album.bin"));
    EXPECT_FALSE(QFileInfo::exists(run.tempFile));
}

TEST_F(UpdateTool, FailedFetchesPrintTheFailureAndInstallNothing)
{
    struct Case {
        const char *name;
        TupDownKind kind;
        const char *url;
        const char *faultPath;
        QJsonObject fault;
        bool downloadFailedText; // the net-disk tools' own "<file>下载失败"
    };
    const Case cases[] = {
        {"0-byte answer", dkHttp, "/updates/files/a.dat", "/updates/files/a.dat", {{"body", "empty"}}, false},
        {"empty file", dkHttp, "/updates/files/empty.dat", nullptr, {}, false},
        {"404", dkHttp, "/updates/files/missing.dat", nullptr, {}, false},
        {"500", dkHttp, "/updates/files/a.dat", "/updates/files/a.dat", {{"status", 500}}, false},
        {"closed port", dkHttp, "closed", nullptr, {}, false},
        {"baidu page without link", dkBAIDUNetDisk, "/updates/files/a.dat", nullptr, {}, true},
        {"baidu page missing", dkBAIDUNetDisk, "/netdisk/baidu/s/missing.dat", nullptr, {}, true},
        {"360 service refuses", dt360NetDisk, "/netdisk/360/s/a.dat", "/share/downloadfile", {{"status", 503}}, true},
        {"360 page without marks", dt360NetDisk, "/updates/files/a.dat", nullptr, {}, true},
        {"ftp", dkFtp, "/updates/files/a.dat", nullptr, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim_->Reset());
        if (c.faultPath) {
            ASSERT_TRUE(sim_->SetFault(QString::fromUtf8(c.faultPath), c.fault));
        }
        const QString url = QString::fromUtf8(c.url) == QLatin1String("closed")
                                ? QStringLiteral("http://127.0.0.1:%1/a.dat").arg(ClosedLoopbackPort())
                                : QString::fromUtf8(c.url);
        TUpdateEntry e = Entry(c.kind, url, "target.dat", "Data");
        const TToolRun run = Run(e);
        EXPECT_EQ(run.outcome, TToolOutcome::Failed);
        QStringList expected{Text("正在检查", e.FileName), Text("正在更新", e.FileName)};
        if (c.downloadFailedText)
            expected << e.FileName + QStringLiteral("下载失败");
        expected << Text("更新失败", e.FileName);
        EXPECT_EQ(run.texts, expected);
        EXPECT_FALSE(QFileInfo::exists(Home("Data/target.dat")));
        EXPECT_FALSE(QFileInfo::exists(run.tempFile));
    }
}

TEST_F(UpdateTool, AlbumFailuresEitherRaiseOrInstallNothing)
{
    // A picture that cannot be fetched leaves the cycle without a closing text.
    ASSERT_TRUE(sim_->SetFault(QStringLiteral("/album/pictures/album.bin/1.bmp"), {{"status", 500}}));
    TUpdateEntry e = Entry(dkAlbum, QStringLiteral("/album/album.bin"), "album.bin", "");
    TToolRun run = Run(e);
    EXPECT_EQ(run.outcome, TToolOutcome::Raised);
    EXPECT_EQ(run.texts, (QStringList{Text("正在检查", e.FileName), Text("正在更新", e.FileName)}));
    EXPECT_FALSE(QFileInfo::exists(Home("album.bin")));

    // A picture that is no bitmap raises as well.
    ASSERT_TRUE(sim_->Reset());
    ASSERT_TRUE(sim_->SetFault(QStringLiteral("/album/pictures/album.bin/2.bmp"), {{"body", "notjson"}}));
    run = Run(e);
    EXPECT_EQ(run.outcome, TToolOutcome::Raised);
    EXPECT_FALSE(QFileInfo::exists(Home("album.bin")));

    // An album page that cannot be read: no pictures, "done", and nothing to install.
    ASSERT_TRUE(sim_->Reset());
    TUpdateEntry gone = Entry(dkAlbum, QStringLiteral("/album/missing.bin"), "missing.bin", "");
    run = Run(gone);
    EXPECT_EQ(run.outcome, TToolOutcome::Updated);
    EXPECT_EQ(run.texts.last(), Text("更新完成", gone.FileName));
    EXPECT_EQ(run.begins, 1);
    EXPECT_FALSE(QFileInfo::exists(Home("missing.bin")));
}

TEST_F(UpdateTool, AnInstalledFileIsReplacedInOneStepAndTargetsStayBelowTheHomeFolder)
{
    ASSERT_TRUE(testutil::WriteFile(Home("Data/a.dat"), "old content"));
    TUpdateEntry e = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "a.dat", "Data");
    e.Code = FileMD5(FilePath("a.dat"));
    ASSERT_EQ(Run(e).outcome, TToolOutcome::Updated);
    EXPECT_EQ(testutil::ReadFile(Home("Data/a.dat")), File("a.dat"));
    EXPECT_EQ(QDir(Home("Data")).entryList(QDir::Files), QStringList{QStringLiteral("a.dat")}) << "no leftovers";

    // Entries whose target would leave the home folder are not installed there: a target named
    // outside ends the entry at its need test (nothing outside is looked at or fetched); the
    // folder itself as a name is caught when installing.
    struct Bad {
        const char *path;
        const char *name;
        const char *last;
    };
    for (const Bad &b : {Bad{"..\\..\\outside", "a.dat", "正在检查"}, Bad{"Data", "..\\..\\a.dat", "正在检查"},
                         Bad{"Data", "", "更新完成"}}) {
        SCOPED_TRACE(std::string(b.path) + " " + b.name);
        TUpdateEntry bad = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), b.name, b.path);
        bad.Code = QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); // the folder itself "exists"
        const TToolRun run = Run(bad);
        EXPECT_EQ(run.outcome, TToolOutcome::Raised);
        EXPECT_EQ(run.texts.last(), Text(b.last, bad.FileName));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(Home()).filePath(QStringLiteral("../../outside/a.dat"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(Home()).filePath(QStringLiteral("../a.dat"))));
}

TEST_F(UpdateTool, AnInstallCutShortOrNotMatchingTheCodeLeavesTheOldFile)
{
    // The disk fills part-way through copying the fetched file into place (100 kB, full at
    // about half): the entry ends with its error and the old file stays whole, or, where there
    // was none, no file appears.
    const QString right = FileMD5(FilePath("a.dat"));
    struct Case {
        const char *name;
        qint64 fullAt; // 0: room enough
        QString code;
        bool old; // an old file is there
    };
    const Case cases[] = {
        {"disk full, no code, no old file", 50007, {}, false},
        {"disk full, the right code", 50007, right, true},
        {"room enough, but another code", 0, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Home("Data/a.dat"));
        if (c.old) {
            ASSERT_TRUE(testutil::WriteFile(Home("Data/a.dat"), "old content"));
        }
        TUpdateEntry e = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "a.dat", "Data");
        e.Code = c.code;
        std::unique_ptr<testutil::TFileSizeLimit> full;
        const TToolRun run = Run(e, [&](const QString &text) {
            if (c.fullAt > 0 && text.startsWith(QStringLiteral("更新完成")))
                full = std::make_unique<testutil::TFileSizeLimit>(c.fullAt);
        });
        full.reset();
        EXPECT_EQ(run.outcome, TToolOutcome::Raised) << run.raised.toStdString();
        EXPECT_FALSE(run.raised.isEmpty());
        if (c.old) {
            EXPECT_EQ(testutil::ReadFile(Home("Data/a.dat")), QByteArray("old content"));
        }
        EXPECT_EQ(QDir(Home("Data")).entryList(QDir::Files | QDir::Hidden),
                  c.old ? QStringList{QStringLiteral("a.dat")} : QStringList())
            << "no half-written copy left";
    }
    // With room and the right code it is installed.
    TUpdateEntry e = Entry(dkHttp, QStringLiteral("/updates/files/a.dat"), "a.dat", "Data");
    e.Code = right.toLower();
    EXPECT_EQ(Run(e).outcome, TToolOutcome::Updated);
    EXPECT_EQ(testutil::ReadFile(Home("Data/a.dat")), File("a.dat"));
}

// An archive entry whose headers declare 1 TiB + 1,000 bytes for 1,000 real ones (and one that
// declares a few bytes more than it holds): the entry ends with its error and none of the
// archive's files is installed.
TEST_F(UpdateTool, AnArchiveThatLiesAboutItsSizesInstallsNothing)
{
    ASSERT_TRUE(testutil::WriteFile(Home("Data/b.dat"), "old b"));
    for (const qint64 declared : {(qint64(1) << 40) + 1000, qint64(1010)}) {
        SCOPED_TRACE(declared);
        fixture::ArchiveEntry good;
        good.name = "a.dat";
        good.data = "new a";
        fixture::ArchiveEntry liar;
        liar.name = "b.dat";
        liar.data = QByteArray(1000, 'b');
        liar.declaredSize = declared;
        ASSERT_TRUE(testutil::WriteFile(FilePath("liar.zip"), fixture::MakeZip({good, liar})));
        // Named after a file the archive would bring, not there yet: the need test says fetch.
        TUpdateEntry e = Entry(dkHttp, QStringLiteral("/updates/files/liar.zip"), "a.dat", "Data");
        e.Zip = true;
        const TToolRun run = Run(e);
        EXPECT_EQ(run.outcome, TToolOutcome::Raised);
        EXPECT_FALSE(run.raised.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Home("Data/a.dat")));
        EXPECT_EQ(testutil::ReadFile(Home("Data/b.dat")), QByteArray("old b"));
    }
}

TEST_F(UpdateTool, KindsOutsideTheFiveGetNoTool)
{
    for (int kind : {-1, 5, 9}) {
        TUpdateEntry e;
        e.UPKind = TupDownKind(kind);
        EXPECT_EQ(TUpdateTool::CreateTool(e, &nam_, services_).Tool, nullptr) << kind;
    }
}

TEST_F(UpdateTool, OutsideAddressesComeFromTheEnvironmentWhenSet)
{
    // The test run keeps its own values (a closed local port); they come back afterwards.
    const QByteArray savedDisk = qgetenv("VANTOR_NETDISK360_SERVICE");
    const QByteArray savedAlbum = qgetenv("VANTOR_ALBUM_DETAIL_URL");
    qunsetenv("VANTOR_NETDISK360_SERVICE");
    qunsetenv("VANTOR_ALBUM_DETAIL_URL");
    const TOutsideServices builtIn = TOutsideServices::FromSettings();
    EXPECT_TRUE(builtIn.NetDisk360Service.startsWith(QLatin1String("https://")));
    EXPECT_TRUE(builtIn.AlbumDetailUrl.endsWith(QLatin1String("/picture/detail/")));
    qputenv("VANTOR_NETDISK360_SERVICE", sim_->Base().toUtf8() + "/");
    qputenv("VANTOR_ALBUM_DETAIL_URL", sim_->Url(QStringLiteral("/picture/detail/")).toUtf8());
    const TOutsideServices local = TOutsideServices::FromSettings();
    qputenv("VANTOR_NETDISK360_SERVICE", savedDisk);
    qputenv("VANTOR_ALBUM_DETAIL_URL", savedAlbum);
    EXPECT_EQ(local.NetDisk360Service, sim_->Base());
    EXPECT_EQ(local.AlbumDetailUrl, sim_->Url(QStringLiteral("/picture/detail/")));
}

} // namespace
