// The package run: one package's download with resume and its unpack against a real static
// server (nginx) and against the simulator's mirror for the faults; the whole run on its worker
// thread; name repair; the version comparison.
#include "archive/archivefixture.h"
#include "common/simprocess.h"
#include "common/testutil.h"
#include "install/versionnote.h"
#include "nginxserver.h"
#include "platform/codepage.h"
#include "update/package/packagerun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantor;
using fixture::ArchiveEntry;
using fixture::EntryKind;

namespace {

QString Description(const QString &path)
{
    const auto note = ReadVersionNote(path);
    return note ? note->FileDescription : QString();
}

// A client package: the three folder marks, a data file big enough to take a few reads, and the
// stand-in client under another name ("game Module" makes it Game.exe after the unpack).
QByteArray ClientPackage(const QByteArray &dataFile = QByteArray(2 * 1024 * 1024, 'd'))
{
    ArchiveEntry launcherDir, veskDir, dll, data, exe;
    launcherDir.name = "mod_launcher/";
    launcherDir.kind = EntryKind::Folder;
    veskDir.name = "mod_vesk/";
    veskDir.kind = EntryKind::Folder;
    dll.name = "libcocos2d.dll";
    dll.data = "not really a library";
    data.name = "mod_vesk/data.pak";
    data.data = dataFile;
    data.deflate = true;
    exe.name = "client.exe";
    exe.data = testutil::ReadFile(testutil::BinDir() + QStringLiteral("/vantor-game-stub"));
    exe.mode = 0755;
    return fixture::MakeZip({launcherDir, veskDir, dll, data, exe});
}

QByteArray Noise(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        client_ = dir_.filePath(QStringLiteral("client/"));
        mirror_ = dir_.filePath(QStringLiteral("mirror/"));
        QDir().mkpath(client_);
        QDir().mkpath(mirror_ + QStringLiteral("client"));
        package_ = ClientPackage(Noise(1500 * 1000)); // incompressible: the zip is about 1.5 MB
    }

    void Publish(const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(testutil::WriteFile(mirror_ + QStringLiteral("client/") + name, bytes));
    }

    TDownContext Context(const QString &base) const
    {
        TDownContext ctx;
        ctx.ClientPath = client_;
        ctx.WinUrl = base + QStringLiteral("/client/");
        ctx.ResVer = QStringLiteral("?v=1");
        ctx.GMChannel = 7;
        ctx.GMNum = 3;
        ctx.FileDescription = Description;
        ctx.DownloadLimits.StallTimeoutMs = 60000; // room: only the stall case means to meet it
        return ctx;
    }

    // One package downloaded and unpacked on this thread.
    std::unique_ptr<TDownLoadFile> RunPackage(const TDownContext &ctx,
                                              const QString &name = QStringLiteral("mod_vesk.zip"))
    {
        auto f = std::make_unique<TDownLoadFile>(ctx, &nam_);
        f->FFileName = name;
        f->FFullName = client_ + name;
        f->FFilePath = client_;
        f->FUrl = ctx.WinUrl + name + ctx.ResVer;
        QSignalSpy done(f.get(), &TDownLoadFile::Finished);
        f->DownLoad();
        EXPECT_TRUE(done.size() == 1 || done.wait(30000));
        return f;
    }

    void ExpectInstalled()
    {
        EXPECT_EQ(testutil::ReadFile(client_ + QStringLiteral("mod_vesk.zip")), package_);
        EXPECT_TRUE(QFileInfo(client_ + QStringLiteral("mod_launcher")).isDir());
        EXPECT_TRUE(QFileInfo::exists(client_ + QStringLiteral("libcocos2d.dll")));
        EXPECT_EQ(testutil::ReadFile(client_ + QStringLiteral("mod_vesk/data.pak")).size(), 1500 * 1000);
        EXPECT_TRUE(QFileInfo(client_ + QStringLiteral("Game.exe")).isExecutable());
        EXPECT_FALSE(QFileInfo::exists(client_ + QStringLiteral("client.exe")));
    }

    QString Partial(qint64 bytes)
    {
        const QString path = client_ + QStringLiteral("mod_vesk.zip");
        testutil::WriteFile(path, package_.left(bytes));
        return path;
    }

    QTemporaryDir dir_;
    QString client_, mirror_;
    QByteArray package_;
    QNetworkAccessManager nam_;
};

// ---- against nginx

class NginxPackageTest : public PackageTest {
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        if (!TNginxServer::Available())
            GTEST_SKIP() << "nginx is not installed";
        Publish(QStringLiteral("mod_vesk.zip"), package_);
        QString error;
        ASSERT_TRUE(nginx_.Start(mirror_, &error)) << error.toStdString();
    }
    TNginxServer nginx_;
};

TEST_F(NginxPackageTest, DownloadsUnpacksAndRepairsNames)
{
    const auto f = RunPackage(Context(nginx_.Url(QString())));
    EXPECT_TRUE(f->FFinish) << f->FLastError.toStdString();
    EXPECT_EQ(f->FWorkCountMax, 100); // the unpack's percent
    ExpectInstalled();
}

// A partial file from an earlier attempt is continued with a range request, wherever it ends; a
// complete one is answered 416 and counts as complete (the unpack checks it).
TEST_F(NginxPackageTest, ContinuesAPartialFile)
{
    for (qint64 have : {qint64(1), qint64(package_.size() / 2), qint64(package_.size() - 1), qint64(package_.size())}) {
        SCOPED_TRACE(have);
        Partial(have);
        QFile::remove(client_ + QStringLiteral("Game.exe"));
        const auto f = RunPackage(Context(nginx_.Url(QString())));
        EXPECT_TRUE(f->FFinish) << f->FLastError.toStdString();
        ExpectInstalled();
    }
}

// A partial file longer than the package (not a piece of it) is started again from zero.
TEST_F(NginxPackageTest, LongerPartialFileStartsAgain)
{
    testutil::WriteFile(client_ + QStringLiteral("mod_vesk.zip"), package_ + QByteArray(1000, 'x'));
    const auto f = RunPackage(Context(nginx_.Url(QString())));
    EXPECT_TRUE(f->FFinish) << f->FLastError.toStdString();
    ExpectInstalled();
}

TEST_F(NginxPackageTest, DamagedPackageIsUnpackedTwiceThenLeftUnfinished)
{
    QByteArray broken = package_;
    broken[broken.size() / 2] = char(broken[broken.size() / 2] ^ 0x55); // inside data.pak
    Publish(QStringLiteral("mod_vesk.zip"), broken);
    const auto f = RunPackage(Context(nginx_.Url(QString())));
    EXPECT_FALSE(f->FFinish);
    EXPECT_TRUE(f->FDownFinish);
    EXPECT_EQ(f->FDownLoadCount, 2);
    EXPECT_FALSE(QFileInfo::exists(client_ + QStringLiteral("Game.exe")));
}

// ---- against the simulator's mirror: the faults a real server does not make on demand

class MirrorPackageTest : public PackageTest {
protected:
    void SetUp() override
    {
        PackageTest::SetUp();
        Publish(QStringLiteral("mod_vesk.zip"), package_);
        QString error;
        ASSERT_TRUE(sim_.Start({QStringLiteral("--mirror"), mirror_ + QStringLiteral("client")}, &error))
            << error.toStdString();
    }
    void Fault(QJsonObject fault)
    {
        fault.insert(QStringLiteral("path"), QStringLiteral("/client/mod_vesk.zip"));
        bool ok = false;
        sim_.Control("POST", QStringLiteral("/_control/mirror-fault"), QJsonDocument(fault).toJson(), &ok);
        ASSERT_TRUE(ok);
    }
    // The Range headers the mirror saw for the package, in order.
    QStringList RangesAsked()
    {
        QStringList out;
        const QJsonArray log =
            QJsonDocument::fromJson(sim_.Control("GET", QStringLiteral("/_control/mirror-log"))).array();
        for (const QJsonValue &v : log)
            if (v[QLatin1String("path")].toString() == QLatin1String("/client/mod_vesk.zip"))
                out << v[QLatin1String("range")].toString();
        return out;
    }
    void Reset()
    {
        Fault({});
        QFile::remove(client_ + QStringLiteral("mod_vesk.zip"));
        QFile::remove(client_ + QStringLiteral("Game.exe"));
    }
    TSimProcess sim_;
};

// Cut at several points: the second transfer asks for the rest and the package ends up
// byte-identical.
TEST_F(MirrorPackageTest, ResumesAfterACut)
{
    for (qint64 cut : {qint64(0), qint64(1), qint64(65536), qint64(package_.size() / 2), qint64(package_.size() - 1)}) {
        SCOPED_TRACE(cut);
        Reset();
        const int before = int(RangesAsked().size());
        Fault({{QStringLiteral("cut"), double(cut)}, {QStringLiteral("count"), 1}});
        const auto f = RunPackage(Context(sim_.Base()));
        EXPECT_TRUE(f->FFinish) << f->FLastError.toStdString();
        ExpectInstalled();
        // Qt itself may send a request again once when the connection closes before any body
        // byte; what matters is the transfer after the cut.
        const QStringList ranges = RangesAsked().mid(before);
        ASSERT_GE(ranges.size(), 2);
        EXPECT_LE(ranges.size(), 3);
        EXPECT_EQ(ranges[0], QString());
        // The second transfer starts where the file ends. That is at most the cut: the network
        // layer may drop what it still held unread when the connection broke (at most its
        // bounded buffer), which is then simply fetched again.
        const qint64 from = ranges.last().isEmpty() ? 0 : ranges.last().mid(6).chopped(1).toLongLong();
        EXPECT_LE(from, cut);
        if (cut >= 2 * http::THttpJob::kSinkReadBuffer) {
            EXPECT_GT(from, 0);
        }
    }
}

// The server ignores the range: the whole package comes again with 200 and replaces the partial
// file instead of being appended to it.
TEST_F(MirrorPackageTest, ServerIgnoringRangeRestartsFromZero)
{
    Reset();
    Fault({{QStringLiteral("cut"), double(package_.size() / 3)}, {QStringLiteral("count"), 1}});
    {
        // A first run that stops after the cut leaves the partial file.
        auto ctx = Context(sim_.Base());
        auto f = std::make_unique<TDownLoadFile>(ctx, &nam_);
        f->FFileName = QStringLiteral("mod_vesk.zip");
        f->FFullName = client_ + f->FFileName;
        f->FFilePath = client_;
        f->FUrl = ctx.WinUrl + f->FFileName;
        f->FDownLoadCount = 1; // the last transfer attempt
        QSignalSpy done(f.get(), &TDownLoadFile::Finished);
        f->DownLoad();
        ASSERT_TRUE(done.size() == 1 || done.wait(30000));
        ASSERT_FALSE(f->FFinish);
    }
    // What arrived before the cut, less what the job still held unwritten when it broke.
    const qint64 partial = QFileInfo(client_ + QStringLiteral("mod_vesk.zip")).size();
    ASSERT_GT(partial, 0);
    ASSERT_LE(partial, package_.size() / 3);
    Fault({{QStringLiteral("ignore_range"), true}});
    const auto f = RunPackage(Context(sim_.Base()));
    EXPECT_TRUE(f->FFinish) << f->FLastError.toStdString();
    ExpectInstalled();
}

TEST_F(MirrorPackageTest, ServerErrorLeavesThePackageUnfinished)
{
    for (int status : {500, 503}) {
        SCOPED_TRACE(status);
        Reset();
        Fault({{QStringLiteral("status"), status}});
        const auto f = RunPackage(Context(sim_.Base()));
        EXPECT_FALSE(f->FFinish);
        EXPECT_FALSE(f->FDownFinish);
        EXPECT_EQ(f->FDownLoadCount, 2);
        EXPECT_TRUE(f->FLastError.contains(QString::number(status))) << f->FLastError.toStdString();
        EXPECT_EQ(QFileInfo(client_ + QStringLiteral("mod_vesk.zip")).size(), 0); // no error page in it
    }
}

// 416 from a server that says the file is complete when it is not: the unpack finds out.
TEST_F(MirrorPackageTest, Answer416ForACompleteFileCountsAsComplete)
{
    Reset();
    Partial(package_.size());
    Fault({{QStringLiteral("status"), 416}});
    auto f = RunPackage(Context(sim_.Base()));
    EXPECT_TRUE(f->FFinish) << f->FLastError.toStdString();
    ExpectInstalled();
    EXPECT_EQ(RangesAsked().last(), QStringLiteral("bytes=%1-").arg(package_.size()));
}

TEST_F(MirrorPackageTest, StalledTransferIsResumed)
{
    Reset();
    Fault({{QStringLiteral("stall_ms"), 40000}, {QStringLiteral("stall_after"), 200000}, {QStringLiteral("count"), 1}});
    auto ctx = Context(sim_.Base());
    ctx.DownloadLimits.StallTimeoutMs = 3000; // long before the stall ends
    const auto f = RunPackage(ctx);
    EXPECT_TRUE(f->FFinish) << f->FLastError.toStdString();
    ExpectInstalled();
    EXPECT_EQ(RangesAsked().last(), QStringLiteral("bytes=200000-"));
}

TEST_F(MirrorPackageTest, StopEndsARunningTransfer)
{
    Reset();
    Fault({{QStringLiteral("stall_ms"), 20000}, {QStringLiteral("stall_after"), 1000}});
    auto ctx = Context(sim_.Base());
    ctx.DownloadLimits.StallTimeoutMs = 60000;
    auto f = std::make_unique<TDownLoadFile>(ctx, &nam_);
    f->FFileName = QStringLiteral("mod_vesk.zip");
    f->FFullName = client_ + f->FFileName;
    f->FFilePath = client_;
    f->FUrl = ctx.WinUrl + f->FFileName;
    QSignalSpy done(f.get(), &TDownLoadFile::Finished);
    f->DownLoad();
    QTimer::singleShot(500, f.get(), [&f] { f->Stop(); });
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(f->FFinish);
}

// ---- the whole run on the worker thread

// What the run showed: its result, status text and package state at the end, and every status
// text it went through.
struct TRunEnd {
    TWorkResult Result;
    QString Status;
    TPackageState State;
    QStringList Statuses;
};

class RunTest : public NginxPackageTest {
protected:
    // Runs the manager's worker to its end; the environment writer counts its calls.
    TRunEnd Run(const QString &base = QString())
    {
        TDownContext ctx = Context(base.isEmpty() ? nginx_.Url(QString()) : base);
        ctx.WriteReducedEnv = [this] { ++envWrites_; };
        TDownManager manager(ctx);
        TRunEnd end;
        QObject::connect(&manager, &TLongWork::StatusChanged, [&end](const QString &t) { end.Statuses << t; });
        QSignalSpy done(&manager, &TLongWork::Finished);
        manager.Start();
        EXPECT_TRUE(manager.IsRunning());
        manager.Start(); // joined, not started twice
        EXPECT_TRUE(done.wait(60000));
        EXPECT_EQ(done.size(), 1);
        EXPECT_FALSE(manager.HasWorker());
        end.Result = manager.Result();
        end.Status = manager.StatusText();
        end.State = manager.PackageState();
        return end;
    }
    int envWrites_ = 0;
};

TEST_F(RunTest, NewClientGetsMainPackageAndPatch)
{
    const QByteArray patch = fixture::MakeZip({[] {
        ArchiveEntry e;
        e.name = "mod_vesk/patch.txt";
        e.data = "patched";
        return e;
    }()});
    Publish(QStringLiteral("mod_vesk_patch.zip"), patch);
    Publish(QStringLiteral("mod_vesk_version.txt"), R"({"version":"1.0.12"})");
    // The packages' addresses carry the suffix; nginx serves them by their plain names.
    const TRunEnd s = Run();
    EXPECT_TRUE(s.Result.Ok()) << s.Result.Reason.toStdString();
    EXPECT_EQ(s.State.Phase, TPackagePhase::Done);
    EXPECT_EQ(s.Status, QStringLiteral("更新完成..."));
    EXPECT_EQ(s.Statuses, (QStringList{QStringLiteral("正在取得更新信息..."), QStringLiteral("正在下载更新软件..."),
                                       QStringLiteral("更新完成...")}));
    EXPECT_EQ(s.State.FileCount, 2);
    EXPECT_FALSE(s.State.HasCurrent);
    ExpectInstalled();
    EXPECT_EQ(testutil::ReadFile(client_ + QStringLiteral("mod_vesk/patch.txt")), "patched");
    EXPECT_EQ(testutil::ReadFile(client_ + QStringLiteral("mod_vesk_version.txt")), R"({"version":"1.0.12"})");
    EXPECT_EQ(envWrites_, 0); // no env.json in the client folder: nothing rewritten
}

TEST_F(RunTest, PatchOnlyWhenTheRemoteVersionIsNewer)
{
    struct Case {
        const char *local;
        const char *remote;
        bool patch;
    } cases[] = {{"1.2.3", "1.2.10", true}, {"1.2.3", "1.2", false}, {"1.2.3", "", false}, {"garbage", "1.0", true}};
    Publish(QStringLiteral("mod_vesk_patch.zip"), fixture::MakeZip({[] {
                ArchiveEntry e;
                e.name = "patch.txt";
                e.data = "patched";
                return e;
            }()}));
    testutil::WriteFile(client_ + QStringLiteral("Game.exe"), "present");
    testutil::WriteFile(client_ + QStringLiteral("env.json"), "old");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.local) + " -> " + c.remote);
        QFile::remove(client_ + QStringLiteral("patch.txt"));
        const QByteArray local = QByteArray(c.local) == "garbage" ? QByteArray("{not json")
                                                                  : QByteArray(R"({"version":")") + c.local + "\"}";
        testutil::WriteFile(client_ + QStringLiteral("mod_vesk_version.txt"), local);
        const QByteArray remote = QByteArray(R"({"version":")") + c.remote + "\"}";
        Publish(QStringLiteral("mod_vesk_version.txt"), remote);
        envWrites_ = 0;
        const TRunEnd s = Run();
        EXPECT_TRUE(s.Result.Ok()) << s.Result.Reason.toStdString();
        EXPECT_EQ(s.State.FileCount, c.patch ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(client_ + QStringLiteral("patch.txt")), c.patch);
        // The fetched document replaces the copy whether or not a patch was needed.
        EXPECT_EQ(testutil::ReadFile(client_ + QStringLiteral("mod_vesk_version.txt")), remote);
        EXPECT_EQ(envWrites_, 1);
        EXPECT_FALSE(QFileInfo::exists(client_ + QStringLiteral("mod_vesk.zip"))); // Game.exe was there
    }
}

// The version document may publish the packages' SHA-256: a package that does not match is never
// unpacked, and what was fetched is dropped.
TEST_F(RunTest, PublishedDigestsAreChecked)
{
    const QByteArray patch = fixture::MakeZip({[] {
        ArchiveEntry e;
        e.name = "patch.txt";
        e.data = "patched";
        return e;
    }()});
    Publish(QStringLiteral("mod_vesk_patch.zip"), patch);
    const QByteArray mainDigest = QCryptographicHash::hash(package_, QCryptographicHash::Sha256).toHex().toUpper();
    const QByteArray wrongDigest = QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex();
    Publish(QStringLiteral("mod_vesk_version.txt"), R"({"version":"1.0.1","sha256":{"mod_vesk.zip":")" + mainDigest +
                                                        R"(","mod_vesk_patch.zip":")" + wrongDigest + R"("}})");
    const TRunEnd s = Run();
    EXPECT_EQ(s.State.FileCount, 2);
    // The patch is named as missing, with the cause.
    EXPECT_EQ(s.Result.State, TWorkState::Failed);
    EXPECT_TRUE(s.Result.Reason.startsWith(QStringLiteral("mod_vesk_patch.zip: SHA-256"))) << s.Result.Reason.toStdString();
    EXPECT_TRUE(QFileInfo(client_ + QStringLiteral("Game.exe")).isExecutable()); // the main package matched
    EXPECT_FALSE(QFileInfo::exists(client_ + QStringLiteral("patch.txt")));
    EXPECT_EQ(QFileInfo(client_ + QStringLiteral("mod_vesk_patch.zip")).size(), 0);
}

TEST_F(RunTest, UnreachableVersionDocumentStillInstallsTheMainPackage)
{
    const TRunEnd s = Run(); // no mod_vesk_version.txt on the mirror: 404
    EXPECT_TRUE(s.Result.Ok()) << s.Result.Reason.toStdString();
    EXPECT_EQ(s.State.FileCount, 1);
    ExpectInstalled();
    EXPECT_FALSE(QFileInfo::exists(client_ + QStringLiteral("mod_vesk_version.txt")));
}

// A server that takes the connection and never answers: destroying the manager stops the worker
// (its fetch is aborted) and waits for it instead of leaving a thread behind.
TEST_F(RunTest, DestroyingTheManagerStopsARunningWorker)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TDownContext ctx = Context(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    auto manager = std::make_unique<TDownManager>(ctx);
    manager->Start();
    QTest::qWait(300);
    EXPECT_TRUE(manager->IsRunning());
    EXPECT_EQ(manager->PackageState().Phase, TPackagePhase::GetUpgrade); // waiting for the version document
    manager.reset();
}

// Aborting the run stops the worker at once and reports the abort; a later start (the repair
// button) does not run again but ends with the same result.
TEST_F(RunTest, AbortEndsTheRunOnceAndForAll)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TDownManager manager(Context(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    QSignalSpy done(&manager, &TLongWork::Finished);
    manager.Start();
    QTest::qWait(300);
    manager.Abort(QStringLiteral("closing"));
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(manager.State(), TWorkState::Aborted);
    EXPECT_FALSE(manager.HasWorker());
    manager.Start();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(manager.State(), TWorkState::Aborted);
    EXPECT_FALSE(manager.HasWorker());
}

// ---- name repair, version comparison (no network)

TEST(NameRepair, RepairsMisreadNamesAndNamesTheGame)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // "中文.txt" stored as UTF-8 and read in the ANSI code page.
    const QString misread = platform::FromAnsi(QStringLiteral("中文说明.txt").toUtf8());
    ASSERT_NE(misread, QStringLiteral("中文说明.txt"));
    const QString misreadExe = platform::FromAnsi(QStringLiteral("游戏.exe").toUtf8());
    const QString misreadLauncher = platform::FromAnsi(QStringLiteral("登陆器.exe").toUtf8());
    QMap<QString, QString> descriptions{{misreadExe, QStringLiteral("game Module")},
                                        {misreadLauncher, QStringLiteral("游戏登陆器")}};
    for (const QString &name :
         {misread, QStringLiteral("正确.txt"), QStringLiteral("plain.txt"), misreadExe, misreadLauncher})
        testutil::WriteFile(folder + name, name.toUtf8());

    TDownLoadFile::ModifyExeFileName(
        folder, [&](const QString &path) { return descriptions.value(QFileInfo(path).fileName()); });
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    QStringList expected{QStringLiteral("Game.exe"), QStringLiteral("plain.txt"), QStringLiteral("中文说明.txt"),
                         QStringLiteral("正确.txt"), misreadLauncher};
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(testutil::ReadFile(folder + QStringLiteral("Game.exe")), misreadExe.toUtf8());
}

TEST(NameRepair, TakenNamesAreNeverReplaced)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString misreadExe = platform::FromAnsi(QStringLiteral("游戏.exe").toUtf8());
    testutil::WriteFile(folder + misreadExe, "misread");
    testutil::WriteFile(folder + QStringLiteral("游戏.exe"), "taken repaired name");
    testutil::WriteFile(folder + QStringLiteral("Game.exe"), "the game already");
    testutil::WriteFile(folder + QStringLiteral("other.EXE"), "another game module");
    TDownLoadFile::ModifyExeFileName(folder, [&](const QString &path) {
        return QFileInfo(path).fileName() == misreadExe || QFileInfo(path).fileName() == QLatin1String("other.EXE")
                   ? QStringLiteral("game Module")
                   : QString();
    });
    EXPECT_EQ(testutil::ReadFile(folder + misreadExe), "misread");
    EXPECT_EQ(testutil::ReadFile(folder + QStringLiteral("游戏.exe")), "taken repaired name");
    EXPECT_EQ(testutil::ReadFile(folder + QStringLiteral("Game.exe")), "the game already");
    EXPECT_EQ(testutil::ReadFile(folder + QStringLiteral("other.EXE")), "another game module");
}

TEST(VersionCheck, RemotePartsAgainstLocalParts)
{
    struct Case {
        const char *local;
        const char *remote;
        bool need;
    } cases[] = {
        {"1.2.3", "1.2.10", true},
        {"1.2.3", "1.2", false},
        {"1.2.3", "", false},
        {"", "", true},
        {"", "1.0", true},
        {"1.0.12", "1.0.12", false},
        {"2.0", "1.5", true}, // a higher part does not stop the
                              // walk
        {"1.0", "1.0.1", true},
        {"1.x.3", "1.1.3", true},
        {"1.1.3", "1.x.3", false},
        {"1..2", "1..3", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckVersionNeedUpate(QString::fromUtf8(c.local), QString::fromUtf8(c.remote)), c.need)
            << c.local << " / " << c.remote;
}

} // namespace
