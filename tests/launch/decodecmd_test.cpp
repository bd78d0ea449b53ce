// vantor-pack decode-start and decode-env as a client developer runs them.
#include "common/testutil.h"
#include "launch/clientenv.h"
#include "launch/startrecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

namespace {
// Holds one run's exit code, its raw standard output for JSON parsing, and its standard error as
// text for the message checks.
struct PackRun {
    int code = -1;
    QByteArray out;
    QString err;
};

// Runs vantor-pack from testutil::Program with the given arguments and waits up to 30 s. A timeout
// is only a non-fatal failure, and whatever output exists is still returned.
PackRun Pack(const QStringList &args)
{
    QProcess p;
    p.start(testutil::Program(QStringLiteral("vantor-pack")), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return PackRun{p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

// Both commands are checked as round trips. The tool's decoded start record must equal
// StartRecordToJson of the same info, and its decoded env.json must equal ClientEnvObject built
// from the same state and record.
TEST(DecodeCommands, PrintTheDecodedValuesAsJson)
{
    TStartGameInfo info;
    info.SelectedServerName = QStringLiteral("演示一区");
    info.SelectedServerAddress = QStringLiteral("127.0.0.1");
    info.SelectedServerPort = 7000;
    info.ResFolder = QStringLiteral("VantorResource\\");
    const PackRun s = Pack({QStringLiteral("decode-start"), EncodeStartArgument(info)});
    ASSERT_EQ(s.code, 0) << s.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(s.out).object(), StartRecordToJson(info));

    QTemporaryDir dir;
    TAppState state;
    // This ClientPath has no trailing slash, unlike the ClientEnv fixture; the file is still
    // expected at dir/env.json.
    state.ClientPath = dir.path();
    state.Server.SelectedServerId = 9;
    state.Login.UserName = QStringLiteral("玩家");
    TExecutableStructure record;
    record.nGMNum = 5;
    ASSERT_EQ(WriteClientEnv(state, record), TEnvWrite::ewWritten);
    const PackRun e = Pack({QStringLiteral("decode-env"), dir.filePath(QStringLiteral("env.json"))});
    ASSERT_EQ(e.code, 0) << e.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(e.out).object(), ClientEnvObject(state, record));
}

// Every bad input must exit with 2, print nothing on standard output, and say on standard error
// what was wrong. The 800 'A' bytes are valid Base64 but no valid record.
TEST(DecodeCommands, BadInputExitsWithTwoAndSaysWhy)
{
    QTemporaryDir dir;
    const QString unsigned_ = dir.filePath(QStringLiteral("plain.json"));
    // Plain JSON without the signature, so decode-env must name the signature.
    ASSERT_TRUE(testutil::WriteFile(unsigned_, "{\"gm\":1}"));
    const struct {
        QStringList args;
        const char *mention;
    } cases[] = {
        {{QStringLiteral("decode-start")}, "usage: vantor-pack decode-start BASE64"},
        {{QStringLiteral("decode-start"), QStringLiteral("@@@")}, "decode-start: not an enciphered start record"},
        {{QStringLiteral("decode-start"), QString::fromLatin1(QByteArray(800, 'A').toBase64())}, "decode-start:"},
        {{QStringLiteral("decode-env")}, "usage: vantor-pack decode-env FILE"},
        {{QStringLiteral("decode-env"), dir.filePath(QStringLiteral("missing.json"))}, "missing.json"},
        {{QStringLiteral("decode-env"), unsigned_}, "signature"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const PackRun r = Pack(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QLatin1String(c.mention))) << r.err.toStdString();
    }
}
