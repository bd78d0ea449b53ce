// Files written whole or not at all, on a disk that really fills (a file-size limit on this
// process cuts a write short part-way, as a full disk does).
#include "platform/fileops.h"
#include "platform/wholefile.h"

#include "common/testutil.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

namespace {

QByteArray Pattern(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 23);
    }
    return b;
}

QString Md5(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

class WholeFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        target_ = dir_.filePath(QStringLiteral("t/target.dat"));
        source_ = dir_.filePath(QStringLiteral("source.dat"));
        ASSERT_TRUE(testutil::WriteFile(target_, kOld));
    }
    // The old target is all there is in its folder: no half-written copy under any name.
    void ExpectOldTargetAlone()
    {
        EXPECT_EQ(testutil::ReadFile(target_), kOld);
        EXPECT_EQ(QDir(dir_.filePath(QStringLiteral("t"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("target.dat")});
    }

    const QByteArray kOld = "the old content";
    QTemporaryDir dir_;
    QString target_;
    QString source_;
};

// Where the disk fills decides how the fault shows: part-way through a large write (a short
// count without an error), at the start of one (an error), or only when the buffered tail of a
// small file is written.
struct TFullDisk {
    const char *name;
    qint64 size;  // of the new content
    qint64 limit; // the disk is full at
};
const TFullDisk kFullDisks[] = {
    {"in the middle of a block", 3 * 1024 * 1024 + 100, 1024 * 1024 + 4096 + 7},
    {"at a block's start", 3 * 1024 * 1024, 2 * 1024 * 1024},
    {"in the buffered tail of a small file", 9000, 5000},
    {"one byte short", 100000, 99999},
};

TEST_F(WholeFile, AWriteCutShortByAFullDiskLeavesTheOldFile)
{
    for (const TFullDisk &c : kFullDisks) {
        SCOPED_TRACE(c.name);
        const QByteArray content = Pattern(c.size);
        ASSERT_TRUE(testutil::WriteFile(source_, content));
        QString error;
        {
            testutil::TFileSizeLimit full(c.limit);
            ASSERT_TRUE(full.Ok());
            EXPECT_FALSE(platform::WriteFileWhole(target_, content, &error));
        }
        EXPECT_FALSE(error.isEmpty());
        ExpectOldTargetAlone();
        for (const bool keep : {false, true}) {
            platform::TCopyCheck check;
            check.KeepPermissions = keep;
            error.clear();
            {
                testutil::TFileSizeLimit full(c.limit);
                ASSERT_TRUE(full.Ok());
                EXPECT_FALSE(platform::CopyFileWhole(source_, target_, check, &error));
            }
            EXPECT_FALSE(error.isEmpty());
            ExpectOldTargetAlone();
        }
        error.clear();
        {
            testutil::TFileSizeLimit full(c.limit);
            ASSERT_TRUE(full.Ok());
            EXPECT_FALSE(platform::CopyFileReplace(source_, target_, &error));
        }
        ExpectOldTargetAlone();
        // With room, the same writes go through.
        EXPECT_TRUE(platform::WriteFileWhole(target_, content, &error)) << error.toStdString();
        EXPECT_EQ(testutil::ReadFile(target_), content);
        ASSERT_TRUE(testutil::WriteFile(target_, kOld));
        EXPECT_TRUE(platform::CopyFileWhole(source_, target_, {Md5(content).toUpper()}, &error)) << error.toStdString();
        EXPECT_EQ(testutil::ReadFile(target_), content);
        ASSERT_TRUE(testutil::WriteFile(target_, kOld));
    }
}

TEST_F(WholeFile, ACopyWhoseDigestIsWrongLeavesTheOldFile)
{
    const QByteArray content = Pattern(200000);
    ASSERT_TRUE(testutil::WriteFile(source_, content));
    QString error;
    EXPECT_FALSE(platform::CopyFileWhole(source_, target_, {Md5(content + "x")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("MD5"))) << error.toStdString();
    ExpectOldTargetAlone();
    EXPECT_TRUE(platform::CopyFileWhole(source_, target_, {Md5(content)}, &error)) << "letter case aside";
    EXPECT_EQ(testutil::ReadFile(target_), content);
}

TEST_F(WholeFile, EmptyContentAndMissingSources)
{
    QString error;
    EXPECT_TRUE(platform::WriteFileWhole(target_, QByteArray(), &error));
    EXPECT_TRUE(QFileInfo(target_).exists());
    EXPECT_EQ(QFileInfo(target_).size(), 0);
    ASSERT_TRUE(testutil::WriteFile(target_, kOld));
    EXPECT_FALSE(platform::CopyFileWhole(dir_.filePath(QStringLiteral("missing")), target_, {}, &error));
    ExpectOldTargetAlone();
    // A device has no end to copy.
    EXPECT_FALSE(platform::CopyFileWhole(QStringLiteral("/dev/zero"), target_, {}, &error));
    ExpectOldTargetAlone();
}

} // namespace
