// env.json: file sizes, the resolution and "ext_uid" rules, the full and reduced forms, the
// atomic replacement, write protection, and what the trace may show.
#include "launch/clientenv.h"

#include "base/constants.h"
#include "base/trace.h"
#include "common/testutil.h"
#include "launch/xxtea.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

namespace {
// Each test gets a fresh temporary folder as the client path, with login and record values that
// all differ, so each env.json member can be traced back to the field that fed it.
class ClientEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // ClientPath ends with a slash, and EnvPath() builds the same folder's env.json, so the
        // writer is expected to put the file directly inside ClientPath.
        state.ClientPath = dir.path() + QLatin1Char('/');
        state.Server.SelectedServerId = 12;
        state.Login.UserName = QStringLiteral("玩家一号");
        state.Login.UserId = QStringLiteral("10001");
        state.Login.Token = QStringLiteral("tok-secret");
        // Token/LastToken and UserId/LastUserId get different values, so the expected objects show
        // which one lands in "token", "ext_token", "user_id" and "ext_uid".
        state.Login.LastToken = QStringLiteral("lasttok-secret");
        state.Login.LastUserId = QStringLiteral("10000");
        state.Login.SmallId = QStringLiteral("s1");
        record.nGMNum = 3;
        // A negative channel checks that signed numbers survive the round trip: the full form
        // expects "channel": -4.
        record.nGMChannel = -4;
        record.sGameAddress = QStringLiteral("http://127.0.0.1/mods");
        // The sign key and both tokens contain "secret", so the trace test can search the trace
        // for each of them by value.
        record.sSignKey = QStringLiteral("sign-secret");
        record.sSubject = QStringLiteral("subj");
        record.sGameId = QStringLiteral("g9");
        record.sAgentId = QStringLiteral("a8");
        record.sPromoteId = QStringLiteral("p7");
    }
    QString EnvPath() const { return dir.filePath(QStringLiteral("env.json")); }
    // On a read failure this records a non-fatal failure with the reader's message and returns an
    // empty object, so the caller's comparisons fail too instead of crashing on an empty optional.
    QJsonObject ReadBack()
    {
        QString error;
        const auto o = ReadEnvFile(EnvPath(), &error);
        EXPECT_TRUE(o) << error.toStdString();
        return o.value_or(QJsonObject());
    }

    QTemporaryDir dir;
    TAppState state;
    TExecutableStructure record;
};
} // namespace

// The expected size is the 8-byte signature plus the text padded to whole 4-byte words plus one
// 4-byte length word. For example "12345" is 5 bytes, so two words (8) plus the length word (4)
// gives 12, and 8 + 12 = 20; "1" needs one word, so 8 + 8 = 16.
TEST_F(ClientEnv, FileIsSignaturePlusWholeWordsAndTheLengthWord)
{
    const struct {
        const char *text;
        int fileSize;
    } cases[] = {
        {"1", 8 + 8},      // one data word and the length word
        {"1234", 8 + 8},   // still one data word
        {"12345", 8 + 12}, // two data words
        {"{}", 8 + 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteEnvFile(EnvPath(), QString::fromLatin1(c.text)));
        const QByteArray bytes = testutil::ReadFile(EnvPath());
        EXPECT_EQ(bytes.size(), c.fileSize);
        // Decrypting the bytes after the 8-byte signature with kEnvFileKey gives back exactly the
        // text with the padding gone; DecodeEnvFile must do the same starting from the whole file.
        EXPECT_TRUE(bytes.startsWith("Tk5vLx9c"));
        EXPECT_EQ(XxteaDecrypt(bytes.mid(8), QByteArray(kEnvFileKey)), QByteArray(c.text));
        EXPECT_EQ(DecodeEnvFile(bytes), QByteArray(c.text));
    }
}

// The cases show the resolution rule and the ext_uid rule. An empty resolution becomes "1024x768",
// and "1280*800" is written with an "x". ext_uid is Uid when that is set, otherwise LastUserId.
// The last case, with Uid "u-77" and no LastUserId, still gives "u-77".
TEST_F(ClientEnv, ResolutionAndExtUidRules)
{
    const struct {
        const char *resolution, *uid, *lastUserId;
        const char *expectResolution, *expectExtUid;
    } cases[] = {
        {"1366x768", "", "10000", "1366x768", "10000"},
        {"", "", "10000", "1024x768", "10000"},
        {"1280*800", "u-77", "10000", "1280x800", "u-77"},
        {"", "u-77", "", "1024x768", "u-77"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.resolution);
        state.Display.g_sResolution = QString::fromLatin1(c.resolution);
        state.Login.Uid = QString::fromLatin1(c.uid);
        state.Login.LastUserId = QString::fromLatin1(c.lastUserId);
        // Every case overwrites the same env.json, so ReadBack sees only the current case's
        // values.
        ASSERT_EQ(WriteClientEnv(state, record), TEnvWrite::ewWritten);
        const QJsonObject o = ReadBack();
        EXPECT_EQ(o.value(QStringLiteral("resolution")).toString(), QLatin1String(c.expectResolution));
        EXPECT_EQ(o.value(QStringLiteral("ext_uid")).toString(), QLatin1String(c.expectExtUid));
    }
}

// The whole object is compared at once, so an extra or a missing member fails as well as a wrong
// value. serverId comes from the state, gm and channel from the record, oper_mode 1 and the string
// "1" for PCPlatform are fixed, and four members stay empty strings.
TEST_F(ClientEnv, FullFormCarriesTheRecordAndLoginValues)
{
    state.Display.g_sResolution = QStringLiteral("1600x900");
    ASSERT_EQ(WriteClientEnv(state, record), TEnvWrite::ewWritten);
    const QJsonObject o = ReadBack();
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "channel": -4, "gm": 3, "resolution": "1600x900", "serverId": 12, "oper_mode": 1,
        "modlist": "http://127.0.0.1/mods", "signkey": "sign-secret", "user_name": "玩家一号",
        "small_user_name": "", "user_id": "10001", "token": "tok-secret", "juhe_small_id": "s1",
        "ext_uid": "10000", "juhe_subject": "subj", "juhe_game_id": "g9", "juhe_agent_id": "a8",
        "juhe_game_name": "", "modID": "", "subModID": "", "PCPlatform": "1", "promote_id": "p7",
        "ext_token": "lasttok-secret"})")
                                     .object();
    EXPECT_EQ(o, expected);
    // The object read back must also pass the form check; FormCheckNamesTheFault changes this same
    // full object one member at a time.
    EXPECT_EQ(CheckClientEnv(o), TEnvForm::efFull);

    // Chinese text travels as UTF-8 bytes, not as \u escapes, and there is no byte-order mark.
    const auto plain = DecodeEnvFile(testutil::ReadFile(EnvPath()));
    // The decoded bytes are compact JSON: no line breaks, and '{' as the first byte, so no
    // byte-order mark precedes it.
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->contains(QStringLiteral("玩家一号").toUtf8()));
    EXPECT_FALSE(plain->contains("\\u"));
    EXPECT_TRUE(plain->startsWith('{'));
    EXPECT_FALSE(plain->contains('\n'));
}

// The reduced form is written only when env.json already exists. In an empty folder it returns
// ewSkipped and creates nothing. After a full write it replaces the file with just channel, gm and
// oper_mode, so the login members are gone.
TEST_F(ClientEnv, ReducedFormOnlyWhereTheFileIsThere)
{
    EXPECT_EQ(WriteReducedClientEnv(state.ClientPath, record), TEnvWrite::ewSkipped);
    EXPECT_FALSE(QFileInfo::exists(EnvPath()));

    ASSERT_EQ(WriteClientEnv(state, record), TEnvWrite::ewWritten);
    EXPECT_EQ(WriteReducedClientEnv(state.ClientPath, record), TEnvWrite::ewWritten);
    const QJsonObject o = ReadBack();
    EXPECT_EQ(o, QJsonDocument::fromJson(R"({"channel":-4,"gm":3,"oper_mode":1})").object());
    EXPECT_EQ(CheckClientEnv(o), TEnvForm::efReduced);
}

// POSIX replaces the file under an open reader, which keeps reading the old one. Windows cannot
// replace a file that is open without FILE_SHARE_DELETE (as Qt and most programs open files): the
// write fails and says so, and the old file stays whole.
TEST_F(ClientEnv, ReplacesTheFileWholeSoAnOpenReaderKeepsTheOldOne)
{
    // A small valid file is written first so the reader opened below holds an old version to
    // compare against.
    ASSERT_TRUE(WriteEnvFile(EnvPath(), QStringLiteral(R"({"gm":1})")));
    QFile reader(EnvPath());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    QString error;
    // The full write happens while the reader still has the old file open.
    const TEnvWrite written = WriteClientEnv(state, record, &error);
    // The reader that opened the old file still reads all of it, and nothing else.
    EXPECT_EQ(DecodeEnvFile(reader.readAll()), QByteArray(R"({"gm":1})"));
    // The outcome depends on the platform. On Windows the write fails with a message and, once the
    // reader is closed, the old content is still there; elsewhere the write succeeds and the new
    // content can be read back.
    if (platform::kWindows) {
        EXPECT_EQ(written, TEnvWrite::ewFailed);
        EXPECT_FALSE(error.isEmpty());
        reader.close();
        EXPECT_EQ(DecodeEnvFile(testutil::ReadFile(EnvPath())), QByteArray(R"({"gm":1})"));
    } else {
        ASSERT_EQ(written, TEnvWrite::ewWritten) << error.toStdString();
        EXPECT_EQ(ReadBack().value(QStringLiteral("user_id")).toString(), QStringLiteral("10001"));
    }
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("env.json")});
}

// The disk fills while env.json is written: the old file stays whole and the write is an error.
TEST_F(ClientEnv, AWriteCutShortByAFullDiskKeepsTheOldFile)
{
    ASSERT_TRUE(WriteEnvFile(EnvPath(), QStringLiteral(R"({"gm":1})")));
    const QByteArray before = testutil::ReadFile(EnvPath());
    QString error;
    {
        // The limit is only 7 bytes above the small old file, less than the full form needs, so
        // the write runs out partway. The limit lives in its own scope so it ends before the
        // checks below read the file.
        testutil::TFileSizeLimit full(before.size() + 7);
        ASSERT_TRUE(full.Ok());
        EXPECT_EQ(WriteClientEnv(state, record, &error), TEnvWrite::ewFailed);
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testutil::ReadFile(EnvPath()), before);
    // Besides the unchanged bytes, no partly written temporary file may remain in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("env.json")});
}

TEST_F(ClientEnv, MissingFolderIsSkippedAndWriteProtectionIsAnError)
{
    TAppState gone = state;
    gone.ClientPath = dir.filePath(QStringLiteral("no such folder/"));
    QString error;
    EXPECT_EQ(WriteClientEnv(gone, record, &error), TEnvWrite::ewSkipped);
    EXPECT_FALSE(QFileInfo::exists(gone.ClientPath));

    ASSERT_TRUE(WriteEnvFile(EnvPath(), QStringLiteral(R"({"gm":1})")));
    const QByteArray before = testutil::ReadFile(EnvPath());
    ASSERT_TRUE(QFile::setPermissions(EnvPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(WriteClientEnv(state, record, &error), TEnvWrite::ewFailed);
    EXPECT_TRUE(error.contains(QStringLiteral("write-protected"))) << error.toStdString();
    EXPECT_EQ(testutil::ReadFile(EnvPath()), before);
    // The owner gets write access again before the temporary folder is removed with the file in
    // it.
    QFile::setPermissions(EnvPath(), QFile::ReadOwner | QFile::WriteOwner);
}

// Each damaged input must be refused with a message naming the check that caught it. A length that
// is not whole words after the signature, including zero data bytes, is reported as "whole
// number". A file of 8 + kMaxFileSize bytes is refused as too large whatever it holds.
TEST_F(ClientEnv, ReaderRefusesDamagedFiles)
{
    const QByteArray good = EncodeEnvFile(QStringLiteral(R"({"gm":1,"channel":2,"oper_mode":1})"));
    QByteArray flipped = good;
    // Byte 12 lies in the ciphertext after the 8-byte signature; with one bit flipped, the
    // decrypted length word no longer fits, and the message must name the length word.
    flipped[12] = char(flipped[12] ^ 1);
    const struct {
        const char *what;
        QByteArray bytes;
        const char *mention;
    } cases[] = {
        {"empty", QByteArray(), "signature"},
        {"other signature", "Xk5vLx9c" + good.mid(8), "signature"},
        {"cut inside a word", good.left(good.size() - 2), "whole number"},
        {"signature only", good.left(8), "whole number"},
        {"damaged ciphertext", flipped, "length word"},
        {"too large", QByteArray("Tk5vLx9c") + QByteArray(clientenv::kMaxFileSize, '\0'), "larger"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(DecodeEnvFile(c.bytes, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.mention))) << error.toStdString();
    }
    // The file decodes, but it holds a JSON array; ReadEnvFile must still refuse it, so the object
    // check comes after decoding.
    ASSERT_TRUE(testutil::WriteFile(EnvPath(), EncodeEnvFile(QStringLiteral("[1,2]"))));
    QString error;
    EXPECT_FALSE(ReadEnvFile(EnvPath(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a JSON object"))) << error.toStdString();
}

// Each case makes one change to a valid full object: a member removed, retyped, given a fraction,
// added or given another value. The check must fail and the message must name the member
// concerned.
TEST_F(ClientEnv, FormCheckNamesTheFault)
{
    ASSERT_EQ(WriteClientEnv(state, record), TEnvWrite::ewWritten);
    const QJsonObject full = ReadBack();
    const struct {
        const char *what;
        const char *member;
        QJsonValue value; // undefined: remove the member
        const char *mention;
    } cases[] = {
        {"missing member", "token", QJsonValue(QJsonValue::Undefined), "\"token\" is missing"},
        {"number as text", "serverId", QStringLiteral("12"), "\"serverId\" is not a number"},
        {"text as number", "user_id", 10001, "\"user_id\" is not a string"},
        {"fraction", "gm", 1.5, "\"gm\" is not a 32-bit integer"},
        {"extra member", "surprise", 1, "unexpected member \"surprise\""},
        {"other mode", "oper_mode", 2, "\"oper_mode\" is not 1"},
        {"other platform", "PCPlatform", QStringLiteral("2"), "\"PCPlatform\""},
        {"filled empty member", "modID", QStringLiteral("m"), "\"modID\" is not empty"},
        {"odd resolution", "resolution", QStringLiteral("big"), "\"resolution\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own copy of the full object, so only one change is in play at
        // a time.
        QJsonObject o = full;
        if (c.value.isUndefined())
            o.remove(QLatin1String(c.member));
        else
            o.insert(QLatin1String(c.member), c.value);
        QString error;
        EXPECT_FALSE(CheckClientEnv(o, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.mention))) << error.toStdString();
    }
}

// The trace must show the resolution, the target path, the "原始内容 " marker and the user name, but
// no token, no sign key and not the file key.
TEST_F(ClientEnv, TraceShowsTheWriteWithoutItsSecrets)
{
    const QString traceFile = dir.filePath(QStringLiteral("trace.log"));
    // Tracing is pointed at this test's file only around the write and switched back before the
    // assertions, so a failed ASSERT does not leave later tests tracing into this folder.
    qputenv("VANTOR_TRACE", traceFile.toLocal8Bit());
    ReloadTraceTarget();
    state.Display.g_sResolution = QStringLiteral("1366x768");
    const TEnvWrite written = WriteClientEnv(state, record);
    qunsetenv("VANTOR_TRACE");
    ReloadTraceTarget();
    ASSERT_EQ(written, TEnvWrite::ewWritten);
    const QString trace = QString::fromUtf8(testutil::ReadFile(traceFile));
    EXPECT_TRUE(trace.contains(QStringLiteral("初始化游戏 1366x768")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Resolution 1366x768")));
    EXPECT_TRUE(trace.contains(QStringLiteral("写入文件 ") + EnvPath()));
    EXPECT_TRUE(trace.contains(QStringLiteral("原始内容 ")));
    EXPECT_TRUE(trace.contains(QStringLiteral("玩家一号")));
    for (const char *secret : {"tok-secret", "lasttok-secret", "sign-secret", kEnvFileKey})
        EXPECT_FALSE(trace.contains(QLatin1String(secret))) << secret;
}
