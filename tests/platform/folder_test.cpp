/*
 * Tests the folder and file handles against a real temporary folder, and the decimal parser for
 * long double. The fixture opens a handle on a fresh temporary folder before each test. Each call
 * names entries relative to that handle or to a child handle opened from it. The checks then read
 * the results back by full path, bypassing the handles. Failing calls report a fault kind and a
 * reason string, and the assertions print that reason.
 */
#include "platform/folder.h"
#include "platform/number.h"

#include "common/testutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

class FolderHandle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp stops the test body from running, so no test runs without a
        // folder.
        ASSERT_TRUE(dir_.isValid());
        QString why;
        root_ = TFolderHandle::Open(dir_.path(), &why);
        ASSERT_TRUE(root_.IsOpen()) << why.toStdString();
    }
    QString Path(const QString &rel) const { return dir_.path() + QLatin1Char('/') + rel; }

    // Declared before root_, so it is destroyed after it: the handle is released before the folder
    // is deleted.
    QTemporaryDir dir_;
    TFolderHandle root_;
};

} // namespace

// The steps of a staged write: a new folder, a file made only when the name is free, written
// out of order at offsets, stamped, renamed over an existing file, and the left-overs removed.
TEST_F(FolderHandle, StagedWriteReplacesTheFileAndCleansUp)
{
    // Starts as something other than fsExists, so the later checks prove the failing calls wrote
    // the fault.
    TFsFault fault = TFsFault::fsOther;
    QString why;
    ASSERT_TRUE(root_.MakeFolder(QStringLiteral("数据"), &fault, &why)) << why.toStdString();
    EXPECT_FALSE(root_.MakeFolder(QStringLiteral("数据"), &fault, &why));
    EXPECT_EQ(fault, TFsFault::fsExists);
    TFolderHandle sub = root_.OpenFolder(QStringLiteral("数据"), &fault, &why);
    ASSERT_TRUE(sub.IsOpen()) << why.toStdString();
    ASSERT_TRUE(testutil::WriteFile(Path(QStringLiteral("数据/a.txt")), "old content"));

    TFileHandle f = sub.CreateNew(QStringLiteral(".tmp-a"), &fault, &why);
    ASSERT_TRUE(f.IsOpen()) << why.toStdString();
    EXPECT_FALSE(sub.CreateNew(QStringLiteral(".tmp-a"), &fault, &why).IsOpen());
    EXPECT_EQ(fault, TFsFault::fsExists);
    EXPECT_FALSE(sub.CreateNew(QStringLiteral("a.txt"), &fault, &why).IsOpen());
    EXPECT_EQ(fault, TFsFault::fsExists);
    // The tail is written first, at offset 6, and the head afterwards, at 0. "hello " fills bytes
    // 0 to 5 and "world" fills 6 to 10, giving "hello world".
    ASSERT_TRUE(f.WriteAt("world", 5, 6, &why)) << why.toStdString();
    ASSERT_TRUE(f.WriteAt("hello ", 6, 0, &why)) << why.toStdString();
    const qint64 stamp = 1262304000; // 2010-01-01 00:00:00 UTC
    f.SetModified(stamp, 0);
    ASSERT_TRUE(f.Close(&why)) << why.toStdString();
    // Until the rename, the live file keeps its old content.
    EXPECT_EQ(testutil::ReadFile(Path(QStringLiteral("数据/a.txt"))), QByteArray("old content"));

    ASSERT_TRUE(sub.Rename(QStringLiteral(".tmp-a"), QStringLiteral("a.txt"), &why)) << why.toStdString();
    EXPECT_EQ(testutil::ReadFile(Path(QStringLiteral("数据/a.txt"))), QByteArray("hello world"));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("数据/.tmp-a"))));
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("数据/a.txt"))).lastModified().toSecsSinceEpoch(), stamp);

    // Fails while a.txt remains in the folder.
    EXPECT_FALSE(root_.RemoveFolder(QStringLiteral("数据"))); // not empty
    EXPECT_TRUE(sub.RemoveFile(QStringLiteral("a.txt")));
    sub = TFolderHandle(); // Windows removes a folder only once no handle holds it
    EXPECT_TRUE(root_.RemoveFolder(QStringLiteral("数据")));
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(FolderHandle, OpeningTellsMissingFromWrongKind)
{
    ASSERT_TRUE(testutil::WriteFile(Path(QStringLiteral("file")), "x"));
    const struct {
        const char *name;
        TFsFault fault;
    } cases[] = {
        {"missing", TFsFault::fsMissing},
        {"file", TFsFault::fsOther}, // a file where a folder belongs
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFsFault fault = TFsFault::fsNone;
        QString why;
        EXPECT_FALSE(root_.OpenFolder(QString::fromLatin1(c.name), &fault, &why).IsOpen());
        EXPECT_EQ(fault, c.fault);
        EXPECT_FALSE(why.isEmpty());
    }
    QString why;
    // The static Open refuses both a file and a missing path. It reports only a reason.
    EXPECT_FALSE(TFolderHandle::Open(Path(QStringLiteral("file")), &why).IsOpen());
    EXPECT_FALSE(TFolderHandle::Open(Path(QStringLiteral("missing")), &why).IsOpen());
}

// Decimal text at the full precision of the 80-bit format, also where double has no value.
TEST(LongDouble, ParsesAtFullPrecisionAndRefusesTheRest)
{
    const struct {
        const char *text;
        bool ok;
        long double value;
    } cases[] = {
        {"1.5", true, 1.5L},
        {"0.1", true, 0.1L}, // not the double nearest 0.1
        {"-2.5E-3", true, -2.5E-3L},
        {"1.0E-4000", true, 1.0E-4000L},
        {"1.18973149535723176502E+4932", true, 1.18973149535723176502E+4932L},
        {"1E5000", false, 0},
        {"", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1x", false, 0},
        {"0x10", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // 42 is a sentinel: a refused text must leave the output as it was.
        long double v = 42;
        EXPECT_EQ(ParseLongDouble(c.text, &v), c.ok);
        if (c.ok)
            EXPECT_EQ(v, c.value);
        else
            EXPECT_EQ(v, 42);
    }
    long double tenth = 0;
    ASSERT_TRUE(ParseLongDouble("0.1", &tenth));
    // 0.1 has no exact binary value, so the long double result differs from the double nearest 0.1
    // widened afterwards.
    EXPECT_NE(tenth, static_cast<long double>(0.1));
}
