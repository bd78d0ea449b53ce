// The packed launcher replaces itself: the catalogue names a newer launcher, the running one fetches
// it, checks its digest and ends; the replacement script puts it in place and starts it from the same
// path, and the new one finds itself current.
#include "common/simprocess.h"
#include "common/testutil.h"
#include "launcherfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const char kServerList[] = R"({"serverGroup": [{"name": "G", "tag": 1, "hide": 0}],
  "serverData": [{"srvid": "1", "srvname": "A", "srvip": "127.0.0.1", "port": "7000", "state": 1, "tag": 1}]})";

// The processes running the program at `path` (the replaced launcher is not a child of the test).
QList<qint64> ProcessesOf(const QString &path)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found << pid;
    }
    return found;
}

TEST(SelfUpdateProcess, TheLauncherReplacesItselfAndTheNewOneStaysCurrent)
{
    e2e::LauncherFixture fx;
    const QString docs = fx.Dir() + QStringLiteral("/docs");
    const QString files = fx.Dir() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(docs) && QDir().mkpath(files));
    TSimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({QStringLiteral("--docs"), docs, QStringLiteral("--update-files"), files}, &error))
        << error.toStdString();

    // Two builds of one operator's launcher that differ in their caption.
    const auto identity = [&](const QString &title) {
        return QJsonObject{{QStringLiteral("sTitle"), title},
                           {QStringLiteral("sAppName"), QStringLiteral("Vantor")},
                           {QStringLiteral("nGMChannel"), 3},
                           {QStringLiteral("ServerListURL"), sim.Url(QStringLiteral("/modinfo.json"))}};
    };
    const QString running = fx.PackCopy(QStringLiteral("Vantor"), identity(QStringLiteral("self-update e2e")));
    const QString built = fx.PackCopy(QStringLiteral("built"), identity(QStringLiteral("self-update e2e v2")));
    ASSERT_FALSE(running.isEmpty());
    ASSERT_FALSE(built.isEmpty());
    const QByteArray newLauncher = testutil::ReadFile(built);
    ASSERT_TRUE(testutil::WriteFile(files + QStringLiteral("/Vantor"), newLauncher));
    QFile::remove(built);
    const QByteArray md5 = QCryptographicHash::hash(newLauncher, QCryptographicHash::Md5).toHex().toUpper();
    ASSERT_TRUE(testutil::WriteFile(docs + QStringLiteral("/srvlist.json"), kServerList));
    ASSERT_TRUE(testutil::WriteFile(docs + QStringLiteral("/modinfo.json"),
                                    R"({"currVersion": 1, "resURL": "", "resVer": "1",
  "modData": [{"id": "1", "name": "e2e", "srvlist": "${SIM_BASE}/srvlist.json"}],
  "LoginVerURL": "${SIM_BASE}/updates/files/Vantor", "LoginVerFile": "Vantor",
  "LoginVerMD5": ")" + md5 + R"(", "LoginVerKind": 0, "LoginVerZip": false})"));

    QProcess *old = fx.Start(running, QStringLiteral("launcher"));
    ASSERT_TRUE(old->waitForFinished(60000)) << fx.TraceText(QStringLiteral("launcher")).toStdString();
    EXPECT_EQ(old->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(fx.TraceText(QStringLiteral("launcher")).contains(QStringLiteral("登陆器更新完成，请重新打开登陆器")));

    // The script puts the new launcher in place and starts it; it checks, finds itself current and
    // goes on to its shortcut.
    const auto trace = [&] { return fx.TraceText(QStringLiteral("launcher")); };
    const bool current = fx.WaitForTrace(
        QStringLiteral("launcher"), QStringLiteral("self-update: the running launcher matches LoginVerMD5"), 60000);
    const QList<qint64> started = ProcessesOf(running);
    for (qint64 pid : started)
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(current) << trace().toStdString();
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(testutil::ReadFile(running), newLauncher);
    EXPECT_TRUE(QFileInfo(running).isExecutable());
    EXPECT_EQ(trace().count(QStringLiteral("开始下载登陆器...")), 1);
    EXPECT_EQ(trace().count(QStringLiteral("检查登陆器版本...")), 2);
    EXPECT_EQ(sim.HitsOf(QStringLiteral("/updates/files/Vantor")), 1);
    // Nothing of the update is left in the temporary folder.
    const QDir temp(fx.Dir() + QStringLiteral("/cache/vantor-launcher"));
    EXPECT_TRUE(temp.entryList(QDir::Files).filter(QStringLiteral(".sh")).isEmpty())
        << temp.entryList(QDir::Files).join(' ').toStdString();
}

} // namespace
