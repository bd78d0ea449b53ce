// The need test of the update tools, on files of a temporary home folder.
#include "update/tools/md5file.h"
#include "update/tools/updatetool.h"

#include "common/testutil.h"

#include "update/qtprinters.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vantor;

namespace {

// The content written as a.dat, whose digest becomes the "same digest" code in the cases.
const QByteArray kData = "update me\n";

// Each test gets its own temporary home folder and an entry for Data/a.dat. The path ".\\Data"
// places the file at home/Data/a.dat.
class NeedUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        // Writing and digesting once gives the real digest for the cases. The 32-character check
        // confirms that FileMD5 returns hex text.
        digest_ = FileMD5(Write(kData));
        ASSERT_EQ(digest_.size(), 32);
        // The file is removed after digesting, so a test starts with no a.dat unless it writes
        // one.
        QFile::remove(home_.filePath(QStringLiteral("Data/a.dat")));
        entry_.FileName = QStringLiteral("a.dat");
        entry_.Path = QStringLiteral(".\\Data");
    }
    QString Write(const QByteArray &bytes)
    {
        const QString path = home_.filePath(QStringLiteral("Data/a.dat"));
        EXPECT_TRUE(testutil::WriteFile(path, bytes));
        return path;
    }
    // The need test's answer and the texts it printed, by the synchronous test and by the cycle.
    bool Check(QStringList *texts)
    {
        // Each check uses a new tool, so no connection or state carries over from an earlier call.
        auto tool = std::move(TUpdateTool::CreateTool(entry_, &nam_).Tool);
        tool->SetHomePath(home_.path());
        QObject::connect(tool.get(), &TUpdateTool::PrintText,
                         [texts](const TUpdateEntry &, const QString &t) { *texts << t; });
        const bool need = tool->CheckNeedUpdate();
        // Disconnecting keeps the cycle's texts out of texts, so the caller sees only what the
        // synchronous test printed.
        tool->disconnect();
        // The cycle makes the same decision (the digest computed off the thread); an entry that
        // needs no update ends there without fetching anything.
        if (!need) {
            QStringList cycleTexts;
            QObject::connect(tool.get(), &TUpdateTool::PrintText,
                             [&cycleTexts](const TUpdateEntry &, const QString &t) { cycleTexts << t; });
            QSignalSpy done(tool.get(), &TUpdateTool::Done);
            tool->Download();
            EXPECT_TRUE(done.wait(10000));
            EXPECT_EQ(tool->Outcome(), TToolOutcome::UpToDate);
            // Exactly one text, the checking line, is printed before the cycle reports UpToDate.
            EXPECT_EQ(cycleTexts.size(), 1);
        }
        return need;
    }

    QTemporaryDir home_;
    QNetworkAccessManager nam_;
    TUpdateEntry entry_;
    QString digest_;
};

TEST_F(NeedUpdate, Cases)
{
    const QString checking = QStringLiteral("正在检查\uFF1Aa.dat");
    struct Case {
        const char *name;
        bool present;
        QString code;
        bool need;
    };
    // An empty code is never compared with a present file, so no update is needed. A missing file
    // needs an update whatever the code. Digests are compared regardless of letter case.
    const Case cases[] = {
        {"missing file", false, QStringLiteral("00000000000000000000000000000000"), true},
        {"missing file, empty code", false, QString(), true},
        {"present, empty code: not compared", true, QString(), false},
        {"same digest, upper case", true, digest_.toUpper(), false},
        {"same digest, lower case", true, digest_.toLower(), false},
        {"other digest", true, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home_.filePath(QStringLiteral("Data/a.dat")));
        if (c.present)
            Write(kData);
        entry_.Code = c.code;
        QStringList texts;
        EXPECT_EQ(Check(&texts), c.need);
        // Every case prints exactly one checking line, whatever it decides.
        EXPECT_EQ(texts, QStringList{checking});
    }
}

// A check event set on the tool replaces the built-in test. It receives need as false, and
// whatever it sets is returned. No checking line is printed, even though the file matches its
// code.
TEST_F(NeedUpdate, AnAssignedEventDecidesAndNothingIsPrinted)
{
    Write(kData);
    entry_.Code = digest_;
    for (bool answer : {true, false}) {
        auto tool = std::move(TUpdateTool::CreateTool(entry_, &nam_).Tool);
        tool->SetHomePath(home_.path());
        QStringList texts;
        QObject::connect(tool.get(), &TUpdateTool::PrintText,
                         [&texts](const TUpdateEntry &, const QString &t) { texts << t; });
        QString seen;
        tool->SetCheckUpdateEvent([&](const TUpdateEntry &e, bool &need) {
            EXPECT_FALSE(need);
            seen = e.FileName;
            need = answer;
        });
        EXPECT_EQ(tool->CheckNeedUpdate(), answer);
        EXPECT_EQ(seen, QStringLiteral("a.dat"));
        EXPECT_TRUE(texts.isEmpty());
    }
}

TEST(FileMD5, MatchesKnownDigestsAndReportsUnreadableFiles)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString big = dir.filePath(QStringLiteral("big"));
    ASSERT_TRUE(testutil::WriteFile(empty, QByteArray()));
    // Longer than one read chunk, so the chunks are joined correctly.
    ASSERT_TRUE(testutil::WriteFile(big, QByteArray(3 * 1024 * 1024 + 17, 'a')));
    // FileMD5 gives upper-case hex, and this value is the digest of zero bytes.
    EXPECT_EQ(FileMD5(empty), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // The expected value is computed in one piece by QCryptographicHash, so any mistake in joining
    // the file's chunks would show as a mismatch.
    EXPECT_EQ(FileMD5(big), QString::fromLatin1(
                                QCryptographicHash::hash(QByteArray(3 * 1024 * 1024 + 17, 'a'), QCryptographicHash::Md5)
                                    .toHex()
                                    .toUpper()));
    QString error;
    // A missing file gives an empty digest and fills the error text.
    EXPECT_TRUE(FileMD5(dir.filePath(QStringLiteral("missing")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Because two empty digests do not match, a failed digest can never look like an up-to-date
    // file.
    EXPECT_FALSE(SameDigest(QString(), QString())) << "an empty digest matches nothing";
}

TEST(FileMD5, RefusesWhatIsNotARegularFile)
{
    // Each of these would never end (a device), block in the open (a FIFO without a writer) or
    // not be a file's content at all.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Systems without FIFOs skip the test rather than failing it.
    if (!testutil::MakeFifo(fifo))
        GTEST_SKIP() << "no FIFOs or devices in this system's file system";
    const QString link = dir.filePath(QStringLiteral("zero-link"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    // The symbolic link to /dev/zero and the directory are refused with the same message as the
    // device and the FIFO itself.
    for (const QString &path : {QStringLiteral("/dev/zero"), QStringLiteral("/dev/urandom"), fifo, link, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_TRUE(FileMD5(path, &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
    }
}

} // namespace
