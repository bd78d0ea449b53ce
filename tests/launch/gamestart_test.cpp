// The game start after the login: its messages, the real process start (the stand-in client
// started from a folder whose path holds spaces), the runner for Windows programs.
#include "launch/gamestart.h"

#include "base/trace.h"
#include "common/testutil.h"
#include "launch/clientenv.h"
#include "platform/system.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>

using namespace vantor;

namespace {
// Waits for a file another process writes as a whole; empty when it does not come.
QByteArray WaitForFile(const QString &path, int ms = 20000)
{
    // Polls every 20 ms and reads as soon as the file exists, so the writer must create it whole;
    // the runner script below writes to a .tmp file and then moves it into place for this reason.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(path))
            return testutil::ReadFile(path);
        QThread::msleep(20);
    }
    return QByteArray();
}

// Sets a variable for one scope and then restores the earlier value, or unsets it if it was not
// set. had_ is needed because qgetenv gives an empty array both for an unset variable and for one
// set to empty.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    // Destructors run in reverse order, so stacked ScopedEnv objects for the same name restore
    // step by step back to the first value.
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    QByteArray old_;
    bool had_;
};

// The client folder path holds spaces and non-ASCII text and ends with a slash. Each test starts
// from a valid selection, resolution and login.
class GameStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        client = dir.filePath(QStringLiteral("My Games/客户端 目录")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(client));
        state.ClientPath = client;
        state.Server.SelectedServerId = 3;
        state.Server.SelectedServerName = QStringLiteral("演示一区");
        state.Server.SelectedServerAddress = QStringLiteral("127.0.0.1");
        state.Server.SelectedServerPort = 7000;
        state.Display.g_sResolution = QStringLiteral("1366x768");
        // The display size differs from g_sResolution, which shows that the start record takes
        // DispWidth/DispHeight (1280x800) while env.json takes g_sResolution (1366x768).
        state.Display.DispWidth = 1280;
        state.Display.DispHeight = 800;
        state.Display.DispFullScreen = true;
        state.Login.UserName = QStringLiteral("demo");
        state.Login.UserId = QStringLiteral("10001");
        state.Login.Token = QStringLiteral("tok");
        record.nGMNum = 3;
        record.nGMChannel = 4;
        // With an empty resource folder, the start record is expected to carry ResFolder "\\".
        catalogue.ResFolder = QString(); // a server list document gives no resource folder here
        // With MaxClient 3, a running count of 3 is refused and 2 is allowed.
        catalogue.MaxClient = 3;
        catalogue.AssistantKind = 2;
    }
    QString GameFile() const { return client + QStringLiteral("Game.exe"); }
    // Writes Game.exe with the given bytes and mode, so a case can give it or withhold the execute
    // bit.
    void PutGame(const QByteArray &bytes, QFile::Permissions mode)
    {
        ASSERT_TRUE(testutil::WriteFile(GameFile(), bytes));
        ASSERT_TRUE(QFile::setPermissions(GameFile(), mode));
    }
    void PutStub()
    {
        // Copies the vantor-game-stub test program in as Game.exe, runnable by the owner.
        ASSERT_TRUE(QFile::copy(testutil::Program(QStringLiteral("vantor-game-stub")), GameFile()));
        ASSERT_TRUE(QFile::setPermissions(GameFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QTemporaryDir dir;
    QString client;
    TAppState state;
    TExecutableStructure record;
    TStartCatalogue catalogue;
};

// Owner read/write only; cases add ExeOwner when the file should be runnable.
constexpr auto kReadWrite = QFile::ReadOwner | QFile::WriteOwner;
} // namespace

TEST_F(GameStart, RefusalsAndFailuresCarryTheirMessages)
{
    // The four ELF magic bytes padded with zeros, which is not a complete program.
    const QByteArray elfHead = QByteArray("\x7f"
                                          "ELF") +
                               QByteArray(60, '\0');
    const struct {
        const char *what;
        int serverId;
        int running;
        QByteArray game; // empty: no Game.exe
        QFile::Permissions mode;
        TGameStartResult::TOutcome outcome;
        const char *message;
        bool box;
        bool userIdCleared;
    } posix[] = {
        {"no server selected", 0, 0, elfHead, kReadWrite | QFile::ExeOwner, TGameStartResult::gsNoServer,
         "请先选择游戏区！", true, false},
        {"no client file", 3, 0, QByteArray(), kReadWrite, TGameStartResult::gsNoClientFile,
         "客户端文件“Game.exe”不存在，无法启动游戏", false, false},
        {"client limit reached", 3, 3, elfHead, kReadWrite | QFile::ExeOwner, TGameStartResult::gsTooManyClients,
         "不可打开更多的客户端！", true, false},
        {"not executable", 3, 2, elfHead, kReadWrite, TGameStartResult::gsStartFailed, "游戏启动失败.Error:13", false,
         true},
        {"not a program", 3, 0, QByteArray("plain text\n"), kReadWrite | QFile::ExeOwner,
         TGameStartResult::gsStartFailed, "游戏启动失败.Error:8", false, true},
    };
    // Windows files have no execute bit; neither a Linux program nor text is a Windows program
    // (ERROR_BAD_EXE_FORMAT).
    auto cases = std::to_array(posix);
    // These overwrites go by index, so they depend on the order of the cases above.
    if (platform::kWindows) {
        cases[3].message = "游戏启动失败.Error:193";
        cases[4].message = "游戏启动失败.Error:193";
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Game.exe and env.json are removed first so nothing from the previous case carries over.
        QFile::remove(GameFile());
        QFile::remove(client + QStringLiteral("env.json"));
        if (!c.game.isEmpty())
            PutGame(c.game, c.mode);
        state.Server.SelectedServerId = c.serverId;
        // UserId is set again for every case because a start that gets past the checks clears it.
        state.Login.UserId = QStringLiteral("10001");

        const TGameStartResult r = StartGameClient(state, record, catalogue, c.running);
        EXPECT_EQ(r.Outcome, c.outcome);
        EXPECT_EQ(r.Message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.MessageBox, c.box);
        EXPECT_FALSE(r.Started());
        // Only the two start failures clear UserId and write env.json; the refusals touch neither,
        // and a missing server is refused even when Game.exe is runnable.
        EXPECT_EQ(state.Login.UserId.isEmpty(), c.userIdCleared);
        // env.json is written only by a start that got past the checks.
        EXPECT_EQ(QFileInfo::exists(client + QStringLiteral("env.json")), c.userIdCleared);
    }
}

// VANTOR_GAME_REPORT names the file the started program writes its report to. Tracing goes to a
// file so the traced command line can be checked.
TEST_F(GameStart, StartsTheClientFromAFolderWithSpaces)
{
    PutStub();
    const QString reportFile = dir.filePath(QStringLiteral("report.json"));
    const QString traceFile = dir.filePath(QStringLiteral("trace.log"));
    ScopedEnv report("VANTOR_GAME_REPORT", reportFile.toLocal8Bit());
    ScopedEnv trace("VANTOR_TRACE", traceFile.toLocal8Bit());
    ReloadTraceTarget();

    const TGameStartResult r = StartGameClient(state, record, catalogue, 2);
    // Tracing is switched back before the assertions so a failed ASSERT does not leave it pointed
    // here.
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    ASSERT_EQ(r.Outcome, TGameStartResult::gsStarted) << r.Message.toStdString();
    EXPECT_GT(r.ProcessId, 0);
    EXPECT_TRUE(r.Message.isEmpty());
    EXPECT_TRUE(state.Login.UserId.isEmpty());
    // The command is the game path and one argument, the encoded start record.
    EXPECT_EQ(r.Command.program, GameFile());
    EXPECT_EQ(r.Command.arguments.size(), 1);

    const QJsonObject got = QJsonDocument::fromJson(WaitForFile(reportFile)).object();
    ASSERT_FALSE(got.isEmpty()) << "the stand-in client wrote no report";
    ASSERT_FALSE(got.contains(QStringLiteral("error"))) << got.value(QStringLiteral("error")).toString().toStdString();
    // Canonical paths are compared because the reported program and working directory may be spelt
    // differently, for example through links or a trailing slash.
    EXPECT_EQ(QFileInfo(got.value(QStringLiteral("program")).toString()).canonicalFilePath(),
              QFileInfo(GameFile()).canonicalFilePath());
    EXPECT_EQ(QDir(got.value(QStringLiteral("workingDirectory")).toString()).canonicalPath(),
              QDir(client).canonicalPath());
    EXPECT_EQ(got.value(QStringLiteral("arguments")).toArray().size(), 1);
    // The id handed back is the client's own, so the launcher's list can watch it end.
    EXPECT_EQ(got.value(QStringLiteral("processId")).toInteger(), r.ProcessId);

    // The command line is traced without its argument, which carries the server key.
    const QString traced = QString::fromUtf8(testutil::ReadFile(traceFile));
    // The traced command line replaces the argument with "***", and the argument's text must
    // appear nowhere in the trace.
    EXPECT_TRUE(traced.contains(QStringLiteral("开始启动游戏 ") + GameFile()));
    EXPECT_TRUE(traced.contains(QStringLiteral("sCommandLine ") + GameFile() + QStringLiteral(" ***")));
    EXPECT_FALSE(traced.contains(r.Command.arguments.value(0)));

    const QJsonObject start = got.value(QStringLiteral("startRecord")).toObject();
    EXPECT_EQ(start.value(QStringLiteral("SelectedServerName")).toString(), QStringLiteral("演示一区"));
    EXPECT_EQ(start.value(QStringLiteral("SelectedServerAddress")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(start.value(QStringLiteral("SelectedServerPort")).toInt(), 7000);
    EXPECT_EQ(start.value(QStringLiteral("SelectedServerKey")).toString(), QString()); // from the documents
    // The empty resource folder from the catalogue arrives as "\\".
    EXPECT_EQ(start.value(QStringLiteral("ResFolder")).toString(), QStringLiteral("\\"));
    EXPECT_EQ(start.value(QStringLiteral("DispWidth")).toInt(), 1280);
    EXPECT_EQ(start.value(QStringLiteral("DispHeight")).toInt(), 800);
    EXPECT_TRUE(start.value(QStringLiteral("DispFullScreen")).toBool());
    EXPECT_EQ(start.value(QStringLiteral("AssistantKind")).toInt(), 2);

    // env.json was written while the login values were still set.
    const QJsonObject env = got.value(QStringLiteral("env")).toObject();
    // The env.json the started program read still holds the login values, so it was written before
    // UserId was cleared.
    EXPECT_EQ(env.value(QStringLiteral("user_id")).toString(), QStringLiteral("10001"));
    EXPECT_EQ(env.value(QStringLiteral("user_name")).toString(), QStringLiteral("demo"));
    EXPECT_EQ(env.value(QStringLiteral("resolution")).toString(), QStringLiteral("1366x768"));
    EXPECT_EQ(env.value(QStringLiteral("serverId")).toInt(), 3);
}

TEST_F(GameStart, WindowsProgramGoesThroughTheRunner)
{
    // "MZ" plus zeros looks like a Windows program. Without an execute bit it must still start on
    // POSIX, because there the runner is the program that is run.
    PutGame(QByteArray("MZ") + QByteArray(126, '\0'), kReadWrite);
    if (platform::kWindows) {
        // Windows starts a Windows program itself, whatever runner is named; a broken one fails
        // with the system's error alone (Wine is no advice there).
        ScopedEnv chosen("VANTOR_GAME_RUNNER", "vantor-no-such-runner");
        // On Windows the runner variable is ignored: Command.runner stays empty, and the failure
        // message is the system error alone.
        const TGameStartResult w = StartGameClient(state, record, catalogue, 0);
        EXPECT_TRUE(w.Command.runner.isEmpty());
        EXPECT_EQ(w.Command.program, GameFile());
        ASSERT_EQ(w.Outcome, TGameStartResult::gsStartFailed);
        EXPECT_NE(w.SystemError, 0);
        EXPECT_EQ(w.Message, QStringLiteral("游戏启动失败.Error:%1").arg(w.SystemError));
        return;
    }
    // A runner that records the arguments it was given, one per line.
    const QString runner = dir.filePath(QStringLiteral("run ner.sh"));
    const QString argsFile = dir.filePath(QStringLiteral("runner-args.txt"));
    ASSERT_TRUE(testutil::WriteFile(runner, QByteArray("#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$0.tmp\" && mv "
                                                       "\"$0.tmp\" \"") +
                                                argsFile.toUtf8() + "\"\n"));
    ASSERT_TRUE(QFile::setPermissions(runner, kReadWrite | QFile::ExeOwner));
    ScopedEnv chosen("VANTOR_GAME_RUNNER", runner.toLocal8Bit());

    const TGameStartResult r = StartGameClient(state, record, catalogue, 0);
    ASSERT_EQ(r.Outcome, TGameStartResult::gsStarted) << r.Message.toStdString();
    EXPECT_EQ(r.Command.runner, runner);
    const QStringList lines = QString::fromUtf8(WaitForFile(argsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The three lines are the working directory, the game path and the encoded start argument,
    // which must decode.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(QDir(lines[0]).canonicalPath(), QDir(client).canonicalPath());
    EXPECT_EQ(lines[1], GameFile());
    EXPECT_TRUE(DecodeStartArgument(lines[2]));

    // A runner that is not there: the system's "not found", and which runner it was.
    ScopedEnv missing("VANTOR_GAME_RUNNER", "vantor-no-such-runner");
    // The successful start above cleared UserId, so it is set again before the next start.
    state.Login.UserId = QStringLiteral("10001");
    const TGameStartResult f = StartGameClient(state, record, catalogue, 0);
    EXPECT_EQ(f.Outcome, TGameStartResult::gsStartFailed);
    // The message is the error number, then a space and text naming the runner that was not found.
    EXPECT_TRUE(f.Message.startsWith(QStringLiteral("游戏启动失败.Error:%1 ").arg(ENOENT))) << f.Message.toStdString();
    EXPECT_TRUE(f.Message.contains(QStringLiteral("vantor-no-such-runner"))) << f.Message.toStdString();
}

TEST_F(GameStart, WindowsProgramWithoutARunnerSaysWhatToDo)
{
    if (platform::kWindows)
        GTEST_SKIP() << "Windows needs no runner (WindowsProgramGoesThroughTheRunner)";
    // No wine on PATH and no runner chosen: the system cannot run the file itself.
    PutGame(QByteArray("MZ") + QByteArray(126, '\0'), kReadWrite | QFile::ExeOwner);
    // PATH is set to an empty folder so no wine can be found, and the runner variable is set to
    // empty, which must count as no runner.
    QTemporaryDir emptyPath;
    ScopedEnv path("PATH", emptyPath.path().toLocal8Bit());
    ScopedEnv none("VANTOR_GAME_RUNNER", QByteArray());
    const TGameStartResult r = StartGameClient(state, record, catalogue, 0);
    ASSERT_EQ(r.Outcome, TGameStartResult::gsStartFailed);
    // The failure carries ENOEXEC and then advice naming wine and VANTOR_GAME_RUNNER.
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("游戏启动失败.Error:%1 ").arg(ENOEXEC))) << r.Message.toStdString();
    EXPECT_TRUE(r.Message.contains(QStringLiteral("wine"), Qt::CaseInsensitive)) << r.Message.toStdString();
    EXPECT_TRUE(r.Message.contains(QStringLiteral("VANTOR_GAME_RUNNER"))) << r.Message.toStdString();

    // A native program that fails says nothing more than the error.
    PutGame("#!/nonexistent/interpreter\n", kReadWrite | QFile::ExeOwner);
    state.Login.UserId = QStringLiteral("10001");
    const TGameStartResult n = StartGameClient(state, record, catalogue, 0);
    ASSERT_EQ(n.Outcome, TGameStartResult::gsStartFailed);
    EXPECT_EQ(n.Message, QStringLiteral("游戏启动失败.Error:%1").arg(n.SystemError));
}

// Relative names are looked up in the launcher folder, with or without "./" and in subfolders. A
// bare name missing there is searched on PATH, an absolute path is taken as it is, and a name
// found nowhere is kept so the start can report which runner was missing.
TEST(GameRunner, RelativeRunnerIsTakenFromTheLauncherFolder)
{
    if (platform::kWindows)
        GTEST_SKIP() << "Windows needs no runner";
    QTemporaryDir launcher;
    ASSERT_TRUE(QDir(launcher.path()).mkpath(QStringLiteral("tools")));
    for (const char *name : {"runner.sh", "tools/run.sh"})
        ASSERT_TRUE(testutil::WriteFile(launcher.filePath(QLatin1String(name)), "#!/bin/sh\n"));
    // The launcher folder is passed with a trailing slash, and the expected paths are built from
    // it.
    const QString dir = launcher.path() + QLatin1Char('/');
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(sh.isEmpty());
    const struct {
        QString chosen;
        QString expected;
    } cases[] = {
        {QStringLiteral("runner.sh"), dir + QStringLiteral("runner.sh")},       // beside the launcher
        {QStringLiteral("./runner.sh"), dir + QStringLiteral("runner.sh")},     // the same, spelt out
        {QStringLiteral("tools/run.sh"), dir + QStringLiteral("tools/run.sh")}, // below it
        {QStringLiteral("sh"), sh},                                               // not there: on PATH
        {QStringLiteral("/opt/x/run"), QStringLiteral("/opt/x/run")},           // absolute: as it is
        {QStringLiteral("vantor-no-such-runner"), QStringLiteral("vantor-no-such-runner")}, // kept: "not found"
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveGameRunner(c.chosen, dir), c.expected) << c.chosen.toStdString();
}

// Game.exe here is a real program, so only the read-only env.json stops the start. The result must
// be gsEnvFailed with a message box naming env.json, and UserId stays set.
TEST_F(GameStart, EnvFileThatCannotBeReplacedStartsNothing)
{
    PutStub();
    ASSERT_TRUE(WriteEnvFile(client + QStringLiteral("env.json"), QStringLiteral("{}")));
    ASSERT_TRUE(QFile::setPermissions(client + QStringLiteral("env.json"), QFile::ReadOwner));
    const TGameStartResult r = StartGameClient(state, record, catalogue, 0);
    EXPECT_EQ(r.Outcome, TGameStartResult::gsEnvFailed);
    EXPECT_TRUE(r.MessageBox);
    EXPECT_TRUE(r.Message.contains(QStringLiteral("env.json")));
    EXPECT_EQ(state.Login.UserId, QStringLiteral("10001"));
}

// The command line is the path, one space and the argument, with no quoting even though the path
// has a space. ClientFilePath joins folder and name whether or not the folder ends with a slash.
TEST(GameCommand, CommandLineIsPathNameSpaceArgument)
{
    EXPECT_EQ(GameCommandLine(QStringLiteral("/games/My Game/Game.exe"), QStringLiteral("QUJD")),
              QStringLiteral("/games/My Game/Game.exe QUJD"));
    EXPECT_EQ(ClientFilePath(QStringLiteral("/games/My Game"), QStringLiteral("Game.exe")),
              QStringLiteral("/games/My Game/Game.exe"));
    EXPECT_EQ(ClientFilePath(QStringLiteral("/games/My Game/"), QStringLiteral("Game.exe")),
              QStringLiteral("/games/My Game/Game.exe"));
}
