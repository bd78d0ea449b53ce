// vantor-game-stub as the launcher starts it: a real process, its working folder the client
// folder. It must report what it got and refuse anything that does not match the layouts.
#include "base/cipher.h"
#include "common/testutil.h"
#include "format/versionnote.h"
#include "install/versionnote.h"
#include "launch/clientenv.h"
#include "launch/startrecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace vantor;

namespace {
// Runs the built vantor-game-stub as a child process in a temporary folder and checks its exit
// code, standard error and JSON report. SetUp fills a start record and an app state whose
// ClientPath is that folder. WriteGoodEnv writes env.json there through WriteClientEnv. Run starts
// the stub with the given arguments and gathers the results into a StubRun. The report is parsed
// from standard output, or from a file when one is named through VANTOR_GAME_REPORT. The tests
// check that a well-formed run is echoed back, that every malformed input ends with exit code 2
// and names its fault, and that the stub's version note can be read.
struct StubRun {
    int code = -1;
    QJsonObject report; // from standard output or the report file
    QString err;
};

class GameStub : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary folder could not be made, the fixture stops here, before any state
        // points into it.
        ASSERT_TRUE(dir.isValid());
        info.SelectedServerName = QStringLiteral("演示一区");
        info.SelectedServerAddress = QStringLiteral("127.0.0.1");
        info.SelectedServerPort = 7000;
        info.ResFolder = QStringLiteral("\\");
        state.Server.SelectedServerId = 1;
        state.Login.UserName = QStringLiteral("demo");
        state.Login.UserId = QStringLiteral("10001");
        state.Display.g_sResolution = QStringLiteral("1024x768");
        // ClientPath is the temporary folder with a trailing slash, so the env.json written by
        // WriteGoodEnv is the file EnvPath names and the stub reads.
        state.ClientPath = dir.path() + QLatin1Char('/');
    }
    QString EnvPath() const { return dir.filePath(QStringLiteral("env.json")); }
    // An ASSERT in a void helper only returns from the helper, so a failed write is reported but
    // the calling test carries on.
    void WriteGoodEnv() { ASSERT_EQ(WriteClientEnv(state, record), TEnvWrite::ewWritten); }

    StubRun Run(const QStringList &args, const QString &reportFile = QString())
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The inherited variable is removed first, so a value set in the runner's own environment
        // cannot send the report elsewhere; it is set only when a file is asked for.
        env.remove(QStringLiteral("VANTOR_GAME_REPORT"));
        if (!reportFile.isEmpty())
            env.insert(QStringLiteral("VANTOR_GAME_REPORT"), reportFile);
        p.setProcessEnvironment(env);
        p.start(testutil::Program(QStringLiteral("vantor-game-stub")), args);
        // After 30 seconds the wait gives up: the test fails but still reads whatever the process
        // produced.
        EXPECT_TRUE(p.waitForFinished(30000));
        StubRun r;
        // A crash or a kill yields -1 instead of an exit code, so it can never pass for 0 or 2.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromUtf8(p.readAllStandardError());
        // When a report file is named, standard output is ignored and the file's contents are
        // parsed instead.
        const QByteArray out = reportFile.isEmpty() ? p.readAllStandardOutput() : testutil::ReadFile(reportFile);
        // Empty or invalid JSON gives a null document whose object() is empty, so a missing report
        // shows up as missing keys, not as a crash.
        r.report = QJsonDocument::fromJson(out).object();
        return r;
    }

    QTemporaryDir dir;
    TStartGameInfo info;
    TAppState state;
    TExecutableStructure record;
};
} // namespace

TEST_F(GameStub, ReportsWhatItReceived)
{
    WriteGoodEnv();
    const StubRun r = Run({EncodeStartArgument(info)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The stub's echo must equal StartRecordToJson of the same info, so every field has to survive
    // encoding, enciphering and decoding.
    EXPECT_EQ(r.report.value(QStringLiteral("startRecord")).toObject(), StartRecordToJson(info));
    // ClientEnvObject(state, record) is the object WriteClientEnv wrote, so the stub must return
    // env.json exactly as it was written.
    EXPECT_EQ(r.report.value(QStringLiteral("env")).toObject(), ClientEnvObject(state, record));

    // The same report goes to the named file instead of standard output.
    const QString file = dir.filePath(QStringLiteral("report.json"));
    // This second run reuses the env.json written at the start of the test.
    const StubRun f = Run({EncodeStartArgument(info)}, file);
    ASSERT_EQ(f.code, 0) << f.err.toStdString();
    EXPECT_EQ(f.report.value(QStringLiteral("startRecord")).toObject(), StartRecordToJson(info));
}

TEST_F(GameStub, RefusesMalformedInput)
{
    QByteArray badMarker = StartRecordToBytes(info);
    // Offset 196 holds the record's fixed marker, and clearing its first byte must be refused.
    badMarker[196] = 0;
    QByteArray strayByte = StartRecordToBytes(info);
    // Byte 500 lies outside every value of the layout and must be zero, so a 1 there is a stray
    // byte.
    strayByte[500] = 1;
    const QJsonObject full = ClientEnvObject(state, record);
    QJsonObject missing = full;
    missing.remove(QStringLiteral("token"));

    const struct {
        const char *what;
        QStringList args;
        QByteArray env; // the bytes of env.json; empty: no file
        // Text that must appear both in standard error and in the report's "error" member.
        const char *mention;
    } cases[] = {
        {"no argument", {}, EncodeEnvFile(EnvJsonText(full)), "exactly one argument"},
        {"two arguments",
         {EncodeStartArgument(info), QStringLiteral("x")},
         EncodeEnvFile(EnvJsonText(full)),
         "exactly one argument"},
        {"not Base64", {QStringLiteral("!!!")}, EncodeEnvFile(EnvJsonText(full)), "start record"},
        {"short record", {EncipherMemoryFixed(QByteArray(700, '\0'))}, EncodeEnvFile(EnvJsonText(full)), "700 bytes"},
        {"marker wrong", {EncipherMemoryFixed(badMarker)}, EncodeEnvFile(EnvJsonText(full)), "offset 196"},
        {"stray byte", {EncipherMemoryFixed(strayByte)}, EncodeEnvFile(EnvJsonText(full)), "byte 500"},
        {"no env.json", {EncodeStartArgument(info)}, QByteArray(), "env.json"},
        {"env.json unsigned", {EncodeStartArgument(info)}, "plain text that is long enough", "signature"},
        {"env.json reduced",
         {EncodeStartArgument(info)},
         EncodeEnvFile(EnvJsonText(ReducedClientEnvObject(record))),
         "reduced form"},
        {"env.json member missing",
         {EncodeStartArgument(info)},
         EncodeEnvFile(EnvJsonText(missing)),
         "\"token\" is missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's env.json so that the "no env.json" case really has none;
        // removing a missing file only returns false.
        QFile::remove(EnvPath());
        // An empty env means the case runs with no env.json at all.
        if (!c.env.isEmpty()) {
            ASSERT_TRUE(testutil::WriteFile(EnvPath(), c.env));
        }
        // No report file is named, so even a refusal must write its report to standard output.
        const StubRun r = Run(c.args);
        // Every refusal uses exit code 2, which is different from success (0) and from a crash
        // (-1).
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.mention))) << r.err.toStdString();
        EXPECT_TRUE(r.report.value(QStringLiteral("error")).toString().contains(QLatin1String(c.mention)));
        // A refused run must not report an env object.
        EXPECT_FALSE(r.report.contains(QStringLiteral("env")));
    }
}

TEST(VersionNote, StubCarriesTheClientDescription)
{
    const auto note = ReadVersionNote(testutil::Program(QStringLiteral("vantor-game-stub")));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->FileDescription, QStringLiteral("game Module"));
    // The version must be exactly four dot-separated numbers.
    EXPECT_TRUE(note->FileVersion.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))))
        << note->FileVersion.toStdString();
    // The packaging tool carries none: it must never pass for the client.
    EXPECT_FALSE(ReadVersionNote(testutil::Program(QStringLiteral("vantor-pack"))));
}

TEST(VersionNote, ReaderFindsOnlyWellFormedNotes)
{
    // The note is built at compile time from key/value pairs separated by embedded NULs.
    constexpr auto note = versionnote::MakeVersionNote("FileDescription\0游戏登陆器\0FileVersion\0"
                                                       "1.2.3.4\0");
    const QByteArray noteBytes(reinterpret_cast<const char *>(&note), sizeof note);
    ASSERT_EQ(noteBytes.size(), 20 + 56); // 53 description bytes, padded to whole words
    const QByteArray before(64, 'x');     // keeps the note 4-aligned
    // Trailing bytes after a complete note must not stop it from being found.
    auto found = FindVersionNote(before + noteBytes + QByteArray(16, 'y'));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->FileDescription, QStringLiteral("游戏登陆器"));
    EXPECT_EQ(found->FileVersion, QStringLiteral("1.2.3.4"));

    // Each patched copy changes one byte and keeps the 64 aligning bytes in front, with nothing
    // after the note.
    const auto patched = [&](int offset, char value) {
        QByteArray b = noteBytes;
        b[offset] = value;
        return before + b;
    };
    const struct {
        const char *what;
        QByteArray bytes;
    } bad[] = {
        {"cut short", before + noteBytes.left(noteBytes.size() - 8)},
        {"not 4-aligned", before + 'z' + noteBytes},
        {"other type", patched(8, 'X')},
        {"other name size", patched(0, 6)},
        {"description size not whole words", patched(4, char(noteBytes[4] + 1))},
        {"padding not zero", patched(noteBytes.size() - 1, 'q')},
        {"value runs to the end", before + noteBytes.left(20 + 51) + QByteArray(noteBytes.size() - 20 - 51, 'q')},
        {"no description key", patched(20, 'f')},
    };
    // Every damaged buffer must yield no note at all.
    for (const auto &c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(FindVersionNote(c.bytes));
    }
}
