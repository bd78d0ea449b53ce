// The launcher's self-update: the decision, the checks before anything is replaced, and the
// POSIX replacement script run for real on copies of a stand-in launcher, whole and interrupted.
#include "update/qtprinters.h"

#include "common/simprocess.h"
#include "common/testutil.h"
#include "update/self/selfupdate.h"
#include "update/tools/md5file.h"
#include "update/tools/updatetool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantor;

namespace {

const QString kChecking = QStringLiteral("检查登陆器版本...");
const QString kDownloading = QStringLiteral("开始下载登陆器...");
const QString kDone = QStringLiteral("登陆器更新完成，请重新打开登陆器");

// The three texts the self-update prints, in the order it prints them; the tests compare the Print
// output against them exactly, so they must match the self-update's strings character for
// character.
class SelfUpdate : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        files_ = new QTemporaryDir;
        const QByteArray fixture =
            testutil::ReadFile(testutil::BinDir() + QStringLiteral("/vantor-selfupdate-fixture"));
        ASSERT_GT(fixture.size(), 1000);
        old_ = fixture + "\nVANTOR-MARK:OLD";
        new_ = fixture + "\nVANTOR-MARK:NEW";
        // The name must be L.new because Catalogue and RunLauncher fetch "/updates/files/L.new"
        // from the simulator.
        ASSERT_TRUE(testutil::WriteFile(QDir(files_->path()).filePath(QStringLiteral("L.new")), new_));
        newMd5_ = FileMD5(QDir(files_->path()).filePath(QStringLiteral("L.new")));
        // The simulator serves the files in files_ under "/updates/files/"; a name not in the
        // folder, such as "none" in the refusal cases, gives a failed download.
        sim_ = StartSuiteSimulator({QStringLiteral("--update-files"), files_->path()});
    }
    static void TearDownTestSuite()
    {
        // The simulator is deleted before the folder it serves from.
        delete sim_;
        sim_ = nullptr;
        delete files_;
        files_ = nullptr;
    }

    void SetUp() override
    {
        // A zero port means the simulator never started. Reset gives each test a simulator that
        // carries nothing over from earlier tests.
        ASSERT_GT(sim_->Port(), 0);
        ASSERT_TRUE(sim_->Reset());
        ASSERT_TRUE(root_.isValid());
        // Every character the shell would act on, in the folder all paths go through.
        home_ = root_.filePath(QStringLiteral("it's a $(touch PWNED) `touch PWNED2` & dir;*/"));
        temp_ = root_.filePath(QStringLiteral("cache/vantor-launcher/")); // the launcher's temporary folder
        ASSERT_TRUE(QDir().mkpath(home_));
        ASSERT_TRUE(QDir().mkpath(temp_));
        report_ = root_.filePath(QStringLiteral("report.txt"));
        // qgetenv gives a null array for an unset variable, and TearDown uses that to tell unset
        // from set-but-empty. TMPDIR and XDG_CACHE_HOME both point into root_, so the downloads
        // and the script land in temp_ (see the script.startsWith(temp_) check).
        savedTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp_));
        savedCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root_.filePath(QStringLiteral("cache"))));
    }
    void TearDown() override
    {
        if (savedTemp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp_);
        if (savedCache_.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", savedCache_);
        // The bait files are looked for in the home folder, the temporary folder and the root,
        // because the shell's working folder could be any of them.
        for (const QString &where : {home_, temp_, root_.path()})
            for (const char *bait : {"PWNED", "PWNED2"})
                EXPECT_FALSE(QFileInfo::exists(QDir(where).filePath(QString::fromLatin1(bait))))
                    << "a path was run as a command in " << where.toStdString();
    }

    // Writes the copy to home_ + name and sets the execute bits for owner, group and others, so it
    // can be started both by QProcess and by the script's exec.
    QString Install(const QString &name, const QByteArray &bytes)
    {
        const QString path = home_ + name;
        EXPECT_TRUE(testutil::WriteFile(path, bytes));
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        return path;
    }
    // The launcher at `exe` runs: its mark, or empty when it does not start.
    static QString Probe(const QString &exe)
    {
        // An empty result covers all of these: the file is not there, it does not start within 10
        // s, it crashes, or it exits non-zero. For example, output "mark=NEW\n" gives "NEW".
        QProcess p;
        p.start(exe, {QStringLiteral("--probe")});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed().remove(QStringLiteral("mark="));
    }
    // Runs the stand-in launcher at `exe` with the catalogue values (in its environment, which the
    // script hands on to the copy it starts); waits for it to end.
    void RunLauncher(const QString &exe, const QString &file, const QString &md5, bool holdScript = false)
    {
        // Starting from the whole system environment keeps PATH and the rest for the script.
        // FIXTURE_KIND and FIXTURE_ZIP stay unset, so the fixture reads kind 0 (toInt of an empty
        // string) and no zip. Only the first copy is waited for: the copy the script starts
        // outlives this call, so callers wait on its report line. A failed ASSERT here leaves only
        // this helper.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIXTURE_URL"), sim_->Url(QStringLiteral("/updates/files/L.new")));
        env.insert(QStringLiteral("FIXTURE_FILE"), file);
        env.insert(QStringLiteral("FIXTURE_MD5"), md5);
        env.insert(QStringLiteral("FIXTURE_REPORT"), report_);
        if (holdScript)
            env.insert(QStringLiteral("FIXTURE_HOLD_SCRIPT"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(exe, QStringList());
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    QStringList Report() const
    {
        // Both the old copy and the new one append to the same file, so the report can hold two
        // runs.
        return QString::fromUtf8(testutil::ReadFile(report_)).split('\n', Qt::SkipEmptyParts);
    }
    // The value of the last "<key> ..." line of the report.
    QString Last(const QString &key) const
    {
        // Scans from the end so the latest run wins; after a replacement, "path" is the new copy's
        // path. Matching key plus a space, then cutting key.size()+1 characters, keeps blanks in
        // the value: "source /a b/c" with key "source" gives "/a b/c".
        const QStringList lines = Report();
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(key + QLatin1Char(' ')))
                return lines[i].mid(key.size() + 1);
        return QString();
    }
    bool WaitForLine(const QString &line, int ms = 30000)
    {
        // Rereads the file on every poll, because the line is written by a separate process that
        // the script started.
        return QTest::qWaitFor([&] { return Report().contains(line); }, ms);
    }
    // Hidden and system entries are listed too, so a leftover staged or hidden file would break
    // the single-entry checks.
    QStringList HomeFiles() const { return QDir(home_).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    QStringList TempFiles() const
    {
        // AllEntries also lists folders, so an unpack folder left behind makes TempFiles
        // non-empty.
        return QDir(temp_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // TSelfUpdate in this process with the script start replaced: the plan it would hand over.
    struct TInProcess {
        bool quit = false;
        QStringList texts;
        TReplacePlan plan;
        TWorkState state = TWorkState::Idle;
        QString reason;
        int progress = 0;
    };
    // RunScript is replaced by a stub that records the plan and reports a script started at
    // "/nowhere.sh", so nothing on disk is replaced. Pid is fixed at 4242 so the plan's Pid can be
    // checked. Both spies are attached before Start so no early signal is missed.
    // ReplacementStarted must fire once exactly when Replaced() is true.
    TInProcess RunInProcess(TSelfUpdateEntry entry, const QString &runningExe)
    {
        TInProcess result;
        QNetworkAccessManager nam;
        TSelfUpdateContext c;
        c.Entry = entry;
        c.HomePath = home_;
        c.RunningExe = runningExe;
        c.Pid = 4242;
        c.Network = &nam;
        c.Print = [&](TMessageType, const QString &t) { result.texts << t; };
        c.Progress = [&](qint64, qint64) { ++result.progress; };
        c.RunScript = [&](const TReplacePlan &plan) {
            result.plan = plan;
            return TScriptStart{QStringLiteral("/nowhere.sh"), QString()};
        };
        TSelfUpdate update(c);
        QSignalSpy finished(&update, &TLongWork::Finished);
        QSignalSpy replacing(&update, &TSelfUpdate::ReplacementStarted);
        update.Start();
        EXPECT_TRUE(finished.wait(30000));
        result.quit = update.Replaced();
        result.state = update.State();
        result.reason = update.Result().Reason;
        EXPECT_EQ(replacing.size(), result.quit ? 1 : 0);
        if (result.quit)
            EXPECT_EQ(update.ScriptPath(), QStringLiteral("/nowhere.sh"));
        return result;
    }
    // The default file name "L" matches Install's name, so the new launcher takes the running
    // one's place. The lowercased digest exercises the case-insensitive comparison that
    // NeedIsADigestComparison... checks directly.
    TSelfUpdateEntry Catalogue(const QString &file = QStringLiteral("L")) const
    {
        TSelfUpdateEntry e;
        e.LoginVerURL = sim_->Url(QStringLiteral("/updates/files/L.new"));
        e.LoginVerFile = file;
        e.LoginVerMD5 = newMd5_.toLower(); // operators write either case
        return e;
    }

    // Shared by every test in the suite and set only in SetUpTestSuite; root_ and the paths below
    // are per test and go with the test object.
    static TSimProcess *sim_;
    static QTemporaryDir *files_;
    static QByteArray old_;
    static QByteArray new_;
    static QString newMd5_;
    QTemporaryDir root_;
    QString home_;
    QString temp_;
    QString report_;
    QByteArray savedTemp_;
    QByteArray savedCache_;
};
// Out-of-class definitions for the suite's static members.
TSimProcess *SelfUpdate::sim_ = nullptr;
QTemporaryDir *SelfUpdate::files_ = nullptr;
QByteArray SelfUpdate::old_;
QByteArray SelfUpdate::new_;
QString SelfUpdate::newMd5_;

// The same digest in either case means no update is needed. A different digest, an empty digest,
// or a missing file all count as needed; an empty digest is then refused later, after the checking
// text.
TEST_F(SelfUpdate, NeedIsADigestComparisonWithoutRegardToCase)
{
    const QString exe = Install(QStringLiteral("L"), old_);
    const QString digest = FileMD5(exe);
    EXPECT_FALSE(NeedSelfUpdate(digest.toLower(), exe));
    EXPECT_FALSE(NeedSelfUpdate(digest.toUpper(), exe));
    EXPECT_TRUE(NeedSelfUpdate(newMd5_, exe));
    EXPECT_TRUE(NeedSelfUpdate(QString(), exe));
    EXPECT_TRUE(NeedSelfUpdate(digest, home_ + QStringLiteral("missing")));
}

// For an in-place update, the old, old-home, new and destination paths are all the running path.
// The single source is the download, kept in its folder for the script. ExtractPath is that folder
// with a trailing slash and equals TempFolder. The digest passes through unchanged, and
// PidStartTime is filled in for the script's process check.
TEST_F(SelfUpdate, ThePlanReplacesTheLauncherWithTheCheckedDownload)
{
    const QString exe = Install(QStringLiteral("L"), old_);
    const TInProcess run = RunInProcess(Catalogue(), exe);
    ASSERT_TRUE(run.quit) << run.reason.toStdString();
    // The tool's own need and cycle texts do not appear: the cycle is driven step by step.
    EXPECT_EQ(run.texts, (QStringList{kChecking, kDownloading, kDone}));
    // At least one Progress call shows the download reported its progress.
    EXPECT_GT(run.progress, 0);
    EXPECT_EQ(run.plan.OldExe, exe);
    EXPECT_EQ(run.plan.OldHomeExe, exe);
    EXPECT_EQ(run.plan.NewExe, exe);
    EXPECT_EQ(run.plan.Destinations, QStringList{exe});
    ASSERT_EQ(run.plan.Sources.size(), 1);
    EXPECT_EQ(testutil::ReadFile(run.plan.Sources[0]), new_) << "the download stays for the script";
    EXPECT_EQ(run.plan.ExtractPath, QFileInfo(run.plan.Sources[0]).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(run.plan.TempFolder, run.plan.ExtractPath);
    EXPECT_EQ(run.plan.ExpectedMD5, newMd5_.toLower());
    EXPECT_EQ(run.plan.Pid, 4242);
    EXPECT_FALSE(run.plan.PidStartTime.isEmpty());
}

// Each case changes one catalogue field. The expected texts show how far the self-update got
// before stopping; failed=false cases end Succeeded with an empty reason. Every case must leave
// the launcher as old_ and temp_ empty, so anything downloaded before a refusal has to be deleted.
TEST_F(SelfUpdate, RefusalsReplaceNothingAndLeaveNoFiles)
{
    const QString exe = Install(QStringLiteral("L"), old_);
    struct Case {
        const char *name;
        std::function<void(TSelfUpdateEntry &)> change;
        QStringList texts;
        bool failed = true; // false: nothing to do, which is no failure
    };
    const Case cases[] = {
        {"no address", [](TSelfUpdateEntry &e) { e.LoginVerURL.clear(); }, {}, false},
        {"no digest to check against", [](TSelfUpdateEntry &e) { e.LoginVerMD5.clear(); }, {kChecking}},
        {"file name with a folder", [](TSelfUpdateEntry &e) { e.LoginVerFile = QStringLiteral("../L"); }, {kChecking}},
        {"kind without a tool", [](TSelfUpdateEntry &e) { e.LoginVerKind = TupDownKind(7); }, {kChecking}},
        {"already current", [&](TSelfUpdateEntry &e) { e.LoginVerMD5 = FileMD5(exe).toLower(); }, {kChecking}, false},
        {"download fails",
         [&](TSelfUpdateEntry &e) { e.LoginVerURL = sim_->Url(QStringLiteral("/updates/files/none")); },
         {kChecking, kDownloading}},
        {"download is not the launcher named",
         [](TSelfUpdateEntry &e) { e.LoginVerMD5 = QStringLiteral("0123456789abcdef0123456789abcdef"); },
         {kChecking, kDownloading}},
        {"ftp", [](TSelfUpdateEntry &e) { e.LoginVerKind = dkFtp; }, {kChecking, kDownloading}},
        // The download is no archive, so it cannot be unpacked.
        {"archive that cannot be read", [](TSelfUpdateEntry &e) { e.LoginVerZip = true; }, {kChecking, kDownloading}},
    };
    // All cases share the one installed exe, which works only because each must leave it
    // unchanged.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSelfUpdateEntry entry = Catalogue();
        c.change(entry);
        const TInProcess run = RunInProcess(entry, exe);
        EXPECT_FALSE(run.quit);
        EXPECT_EQ(run.texts, c.texts);
        EXPECT_EQ(run.state, c.failed ? TWorkState::Failed : TWorkState::Succeeded);
        EXPECT_EQ(run.reason.isEmpty(), !c.failed) << run.reason.toStdString();
        EXPECT_EQ(testutil::ReadFile(exe), old_);
        EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(' ').toStdString();
    }
}

// The fixture runs the real script here. The old copy reports "finished quit=1 mark=OLD" and
// exits; the script then replaces L and starts the new copy, which reports mark=NEW. The checking
// text appears twice (once per copy) and the downloading text once, which shows the new copy found
// itself current.
TEST_F(SelfUpdate, ReplacesTheRunningLauncherStartsTheNewOneAndTheScriptIsGone)
{
    const QString exe = Install(QStringLiteral("L"), old_);
    RunLauncher(exe, QStringLiteral("L"), newMd5_.toLower());
    ASSERT_TRUE(Report().contains(QStringLiteral("finished quit=1 mark=OLD"))) << Report().join('\n').toStdString();
    const QString script = Last(QStringLiteral("script"));
    const QString source = Last(QStringLiteral("source"));
    // Being under temp_ shows the script was written to the temporary folder that TMPDIR points
    // to.
    ASSERT_TRUE(script.startsWith(temp_));

    // The new copy starts from the same path, finds itself current and does not update again.
    ASSERT_TRUE(WaitForLine(QStringLiteral("finished quit=0 mark=NEW"))) << Report().join('\n').toStdString();
    EXPECT_EQ(Last(QStringLiteral("path")), exe);
    EXPECT_EQ(Report().count(QStringLiteral("print ") + kChecking), 2);
    EXPECT_EQ(Report().count(QStringLiteral("print ") + kDownloading), 1);
    EXPECT_EQ(testutil::ReadFile(exe), new_);
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    // After a whole run, the script and the download are gone and home_ holds only L: no staged or
    // old file is left.
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(HomeFiles(), QStringList{QStringLiteral("L")});
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(' ').toStdString();
}

// The running copy's name "Old L" differs from the catalogue's "L" and holds a blank. The new copy
// must run from home_ + "L", and "Old L" must be removed. Here the digest is passed in the case
// FileMD5 gave.
TEST_F(SelfUpdate, ANewFileNameTakesOverAndTheOldLauncherIsRemoved)
{
    const QString oldExe = Install(QStringLiteral("Old L"), old_);
    RunLauncher(oldExe, QStringLiteral("L"), newMd5_);
    ASSERT_TRUE(WaitForLine(QStringLiteral("finished quit=0 mark=NEW"))) << Report().join('\n').toStdString();
    EXPECT_EQ(Last(QStringLiteral("path")), home_ + QStringLiteral("L"));
    EXPECT_EQ(HomeFiles(), QStringList{QStringLiteral("L")});
    EXPECT_EQ(testutil::ReadFile(home_ + QStringLiteral("L")), new_);
}

// Each case names the running copy and the step at which VANTOR_SELFUPDATE_STOP_AT halts the
// script, which is expected to end by a signal (CrashExit). At every step, either the target runs
// as NEW or the running copy still runs as OLD, and any launcher file left is whole old_ or new_
// bytes. Starting the working one again must then finish the update.
TEST_F(SelfUpdate, AnInterruptionAtAnyStepLeavesARunnableLauncher)
{
    struct Case {
        const char *running; // the launcher's file name; the new one is "L"
        const char *step;
    };
    const Case cases[] = {
        {"L", "wait"},        {"L", "verify"},        {"L", "stage0"},    {"L", "commit0"},
        {"L", "removeold"},   {"L", "cleanup"},       {"L", "start"},     {"Old L", "stage0"},
        {"Old L", "commit0"}, {"Old L", "removeold"}, {"Old L", "start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.running) + " stopped at " + c.step);
        // The folders and the report are rebuilt for each case, because all cases share root_.
        QDir(home_).removeRecursively();
        QDir(temp_).removeRecursively();
        QDir().mkpath(home_);
        QDir().mkpath(temp_);
        QFile::remove(report_);
        const QString running = Install(QString::fromUtf8(c.running), old_);
        const QString target = home_ + QStringLiteral("L");

        // The launcher writes the script; the test runs it, stopped at the step.
        RunLauncher(running, QStringLiteral("L"), newMd5_, true);
        const QString script = Last(QStringLiteral("script"));
        ASSERT_TRUE(QFileInfo::exists(script)) << Report().join('\n').toStdString();
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTOR_SELFUPDATE_STOP_AT"), QString::fromUtf8(c.step));
        sh.setProcessEnvironment(env);
        sh.start(QStringLiteral("/bin/sh"), {script});
        ASSERT_TRUE(sh.waitForFinished(30000));
        EXPECT_EQ(sh.exitStatus(), QProcess::CrashExit) << "stopped at the step";

        // Whatever the step, a whole launcher runs from the path the player starts.
        const QString atTarget = QFileInfo::exists(target) ? Probe(target) : QString();
        const QString atRunning = QFileInfo::exists(running) ? Probe(running) : QString();
        EXPECT_TRUE(atTarget == QLatin1String("NEW") || atRunning == QLatin1String("OLD"))
            << "target: " << atTarget.toStdString() << " running: " << atRunning.toStdString();
        for (const QString &exe : {target, running}) {
            if (QFileInfo::exists(exe)) {
                EXPECT_TRUE(testutil::ReadFile(exe) == old_ || testutil::ReadFile(exe) == new_);
            }
        }

        // And starting it again finishes the update.
        QFile::remove(report_);
        // Restarts the target when it already runs NEW, otherwise the old running copy, which must
        // download and replace again.
        RunLauncher(atTarget == QLatin1String("NEW") ? target : running, QStringLiteral("L"), newMd5_);
        ASSERT_TRUE(WaitForLine(QStringLiteral("finished quit=0 mark=NEW"))) << Report().join('\n').toStdString();
        EXPECT_EQ(testutil::ReadFile(target), new_);
    }
}

// A launcher killed during its download leaves the temporary file; a script interrupted after
// staging leaves itself and the staged "<name>.new-<guid>". The next start removes them, and
// nothing else, once they are old enough not to belong to work still going on.
TEST_F(SelfUpdate, WhatAnInterruptedRunLeftIsRemovedAtTheNextStart)
{
    // Stopping the script at commit0 leaves the script and one staged "L.new-…" file in home_. The
    // hidden filter makes sure the staged file is counted even if its name starts with a dot.
    const QString running = Install(QStringLiteral("L"), old_);
    RunLauncher(running, QStringLiteral("L"), newMd5_, true);
    const QString script = Last(QStringLiteral("script"));
    ASSERT_TRUE(QFileInfo::exists(script)) << Report().join('\n').toStdString();
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTOR_SELFUPDATE_STOP_AT"), QStringLiteral("commit0"));
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {script});
    ASSERT_TRUE(sh.waitForFinished(30000));
    ASSERT_EQ(sh.exitStatus(), QProcess::CrashExit);
    const QString tempFolder = QFileInfo(script).absolutePath();
    QStringList staged = QDir(home_).entryList({QStringLiteral("L.new-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(staged.size(), 1);

    // The download of a launcher that was killed: its tool never deleted its temporary file.
    const auto killedDownload = [] {
        TUpdateEntry entry;
        QNetworkAccessManager nam;
        std::unique_ptr<TUpdateTool> tool = std::move(TUpdateTool::CreateTool(entry, &nam).Tool);
        tool->SetDeleteTempFile(false);
        EXPECT_TRUE(testutil::WriteFile(tool->TempFileName(), QByteArray(4096, 'd')));
        return tool->TempFileName();
    };
    const QString download = killedDownload();
    ASSERT_EQ(QFileInfo(download).absolutePath(), tempFolder);
    // An unpack folder holding a file, which the cleanup removes as one entry.
    const QString unpacked = tempFolder + QStringLiteral("/0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE(testutil::WriteFile(unpacked + QStringLiteral("/L"), "unpacked"));
    // Not ours, or not only ours: a settings file, look-alike names, a link with a script's name.
    const QStringList keep{tempFolder + QStringLiteral("/L.ini"), tempFolder + QStringLiteral("/notes.sh"),
                           tempFolder + QStringLiteral("/tmp12345"), tempFolder + QStringLiteral("/tmpAbCdEf.txt"),
                           tempFolder + QStringLiteral("/0123456789abcdef0123456789abcdef.sh"),
                           home_ + QStringLiteral("L.new-mine"), home_ + QStringLiteral("sub/L.new-0123456789ABCDEF0123456789ABCDEF")};
    for (const QString &k : keep)
        ASSERT_TRUE(testutil::WriteFile(k, "keep"));
    const QString victim = root_.filePath(QStringLiteral("victim.txt"));
    ASSERT_TRUE(testutil::WriteFile(victim, "victim"));
    // A symbolic link with a script-like name points outside the folder. Both the link and the
    // file it points to must stay as they are.
    const QString link = tempFolder + QStringLiteral("/FEDCBA9876543210FEDCBA9876543210.sh");
    ASSERT_TRUE(QFile::link(victim, link));

    // Fresh: they might belong to a script at work, so they stay.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The third argument is the home folder and the fourth is the age limit. With the limit an
    // hour before now, everything just written counts as fresh and nothing is returned or removed.
    EXPECT_EQ(CleanLeftOvers(tempFolder, true, home_, now.addSecs(-3600)), QStringList());
    EXPECT_TRUE(QFileInfo::exists(script));

    // Later, in a temporary folder that is not the launcher's own: its download names could be
    // another program's, so only the script, the unpack folder and the staged file go.
    const QDateTime later = now.addSecs(5);
    // With the limit 5 s after now, everything counts as old. The second argument false means not
    // the launcher's own folder. The returned paths are absolute and in no fixed order, hence the
    // sorting and the absoluteFilePath on the expected list.
    QStringList removed = CleanLeftOvers(tempFolder, false, home_, later);
    removed.sort();
    QStringList expected{script, unpacked, home_ + staged.first()};
    for (QString &p : expected)
        p = QFileInfo(p).absoluteFilePath();
    expected.sort();
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(QFileInfo::exists(download));
    // In its own folder, the download goes too.
    EXPECT_EQ(CleanLeftOvers(tempFolder, true, home_, later), QStringList{QFileInfo(download).absoluteFilePath()});

    for (const QString &k : keep)
        EXPECT_EQ(testutil::ReadFile(k), "keep") << k.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testutil::ReadFile(victim), "victim");
    EXPECT_EQ(Probe(running), QStringLiteral("OLD")) << "the launcher the script had not replaced yet still runs";
}

// After the launcher's check, the download is overwritten with different bytes. The script must
// check the digest again, exit with 1 and leave the launcher as old_, yet still remove itself and
// the download, and leave no staged file in home_.
TEST_F(SelfUpdate, TheScriptGivesUpWhenTheDownloadChangedAfterTheCheck)
{
    const QString exe = Install(QStringLiteral("L"), old_);
    RunLauncher(exe, QStringLiteral("L"), newMd5_, true);
    const QString script = Last(QStringLiteral("script"));
    const QString source = Last(QStringLiteral("source"));
    ASSERT_TRUE(testutil::WriteFile(source, "#!/bin/sh\necho swapped\n"));
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {script});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sh.exitCode(), 1);
    EXPECT_EQ(testutil::ReadFile(exe), old_);
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(HomeFiles(), QStringList{QStringLiteral("L")});
}

// A plan built by hand, with a 2-second sleep standing in for the launcher.
TEST_F(SelfUpdate, TheScriptWaitsForTheLauncherProcessButNotForAnotherWithItsId)
{
    const QString exe = Install(QStringLiteral("L"), old_);
    const QString source = temp_ + QStringLiteral("tmpNEW");
    for (bool sameProcess : {true, false}) {
        SCOPED_TRACE(sameProcess ? "the launcher still runs" : "the id belongs to another process");
        ASSERT_TRUE(testutil::WriteFile(exe, old_));
        ASSERT_TRUE(testutil::WriteFile(source, new_));
        QProcess launcher; // stands in for the running launcher
        launcher.start(QStringLiteral("sleep"), {QStringLiteral("2")});
        ASSERT_TRUE(launcher.waitForStarted());
        // In /proc/<pid>/stat, the text after the last ')' is split on blanks. Element 0 of that
        // text is field 3, so element 19 is field 22, the process start time. Cutting at ')' keeps
        // a command name that holds blanks or brackets from shifting the fields.
        const QString startTime =
            QString::fromLatin1(testutil::ReadFile(QStringLiteral("/proc/%1/stat").arg(launcher.processId()))
                                    .split(')')
                                    .last()
                                    .simplified()
                                    .split(' ')
                                    .value(19));
        TReplacePlan plan;
        plan.OldExe = exe;
        plan.OldHomeExe = exe;
        plan.NewExe = exe;
        plan.Destinations = {exe};
        plan.Sources = {source};
        plan.ExtractPath = temp_;
        plan.TempFolder = temp_;
        plan.Pid = launcher.processId();
        // Appending "0" gives a start time that cannot match (12345 becomes 123450), so the script
        // must treat the id as another process's and not wait for it.
        plan.PidStartTime = sameProcess ? startTime : startTime + QStringLiteral("0");
        plan.ExpectedMD5 = newMd5_;
        const TScriptStart written = WriteReplaceScript(plan);
        ASSERT_TRUE(written.Ok()) << written.Reason.toStdString();
        const QString script = written.ScriptPath;
        // The new launcher would start at the end; here it only probes itself.
        QString text = QString::fromUtf8(testutil::ReadFile(script));
        // The final exec is changed to run --probe, so the started copy prints its mark and exits
        // 0. If the written script lacked this exact line, the copy would start without
        // FIXTURE_REPORT and exit 2, and the exit-code check would fail.
        ASSERT_TRUE(testutil::WriteFile(script, text.replace(QStringLiteral("exec \"$newexe\" </dev/null"),
                                                             QStringLiteral("exec \"$newexe\" --probe"))
                                                    .toUtf8()));
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {script});
        // One second in, the 2-second sleep is still running. With the matching start time the
        // script must still be waiting and exe still old_; with the other start time it must
        // already have gone on and replaced it.
        QTest::qWait(1000);
        EXPECT_EQ(sh.state() != QProcess::NotRunning, sameProcess);
        EXPECT_EQ(testutil::ReadFile(exe) == old_, sameProcess);
        ASSERT_TRUE(launcher.state() == QProcess::NotRunning || launcher.waitForFinished(10000));
        ASSERT_TRUE(sh.state() == QProcess::NotRunning || sh.waitForFinished(10000));
        EXPECT_EQ(sh.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()).trimmed(), QStringLiteral("mark=NEW"));
        EXPECT_EQ(testutil::ReadFile(exe), new_);
        EXPECT_FALSE(QFileInfo::exists(script));
    }
}

} // namespace
