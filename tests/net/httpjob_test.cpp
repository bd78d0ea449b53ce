// The HTTP job's resume and sink rules against the simulator's mirror: a 206 must start where it
// was asked to, a 200 to a resumed request empties the file sink, an error answer never reaches
// the sink, a 416 reports the resource's size.
#include "common/simprocess.h"
#include "common/testutil.h"
#include "net/http/httpjob.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vantor::http::THttpJob;

namespace {

// Deterministic content for the mirror. Without the i / 251 term the values would repeat every 256
// bytes; with it a shifted offset gives different bytes. For example, i = 1 gives 131 and i = 251
// gives (32881 + 1) & 0xFF = 114.
QByteArray Pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 251) & 0xFF);
    return b;
}

// Each test gets a fresh temporary directory and its own simulator, serving pkg.bin of kSize bytes
// from dir/mirror as /client/pkg.bin.
class HttpJobResumeTest : public ::testing::Test {
protected:
    static constexpr int kSize = 300000;

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        content_ = Pattern(kSize);
        ASSERT_TRUE(testutil::WriteFile(dir_.filePath(QStringLiteral("mirror/pkg.bin")), content_));
        QString error;
        ASSERT_TRUE(sim_.Start({QStringLiteral("--mirror"), dir_.filePath(QStringLiteral("mirror"))}, &error))
            << error.toStdString();
    }
    // The fault always targets /client/pkg.bin. A failed ASSERT here ends only this helper, not
    // the calling test.
    void Fault(const QJsonObject &fault)
    {
        QJsonObject f = fault;
        f.insert(QStringLiteral("path"), QStringLiteral("/client/pkg.bin"));
        bool ok = false;
        sim_.Control("POST", QStringLiteral("/_control/mirror-fault"), QJsonDocument(f).toJson(), &ok);
        ASSERT_TRUE(ok);
    }
    // A file holding the first `have` bytes (or `bytes` when given), opened for the job.
    std::unique_ptr<QFile> Partial(qint64 have, const QByteArray &bytes = QByteArray())
    {
        const QString path = dir_.filePath(QStringLiteral("download.bin"));
        // A null `bytes` means the first `have` bytes of the resource; otherwise `bytes` is
        // written as is and `have` is ignored.
        testutil::WriteFile(path, bytes.isNull() ? content_.left(have) : bytes);
        auto f = std::make_unique<QFile>(path);
        EXPECT_TRUE(f->open(QIODevice::ReadWrite));
        // The job writes at the current position, so seeking to the end makes received bytes
        // follow the held ones.
        f->seek(f->size());
        return f;
    }
    bool Run(THttpJob &job)
    {
        QSignalSpy done(&job, &THttpJob::Finished);
        job.Get(QNetworkRequest(QUrl(sim_.Url(QStringLiteral("/client/pkg.bin")))));
        EXPECT_TRUE(done.wait(20000));
        // Success needs exactly one Finished within 20 s, with its first argument converting to
        // true.
        return done.size() == 1 && done.first().first().toBool();
    }
    QByteArray FileBytes() const { return testutil::ReadFile(dir_.filePath(QStringLiteral("download.bin"))); }

    QTemporaryDir dir_;
    TSimProcess sim_;
    QByteArray content_;
    QNetworkAccessManager nam_;
};

TEST_F(HttpJobResumeTest, ContinuesAtTheAskedOffset)
{
    // Resuming from 1, the middle and one byte short of the end leaves 299999, 150000 and 1 bytes
    // to fetch.
    for (qint64 have : {qint64(1), qint64(kSize / 2), qint64(kSize - 1)}) {
        SCOPED_TRACE(have);
        auto file = Partial(have);
        THttpJob job(&nam_);
        job.SetSink(file.get());
        job.SetResumeFrom(have);
        ASSERT_TRUE(Run(job)) << job.Error().toStdString();
        file->close();
        EXPECT_EQ(job.Status(), 206);
        EXPECT_EQ(job.Offset(), have);
        EXPECT_EQ(job.ResourceSize(), kSize);
        // Received counts only this answer's bytes, e.g. 300000 - 150000 = 150000 for the middle
        // case.
        EXPECT_EQ(job.Received(), kSize - have);
        EXPECT_EQ(FileBytes(), content_);
    }
}

TEST_F(HttpJobResumeTest, AnswerFromAnotherOffsetIsRefusedBeforeWriting)
{
    // The mirror answers from byte 1000 although 5000 was asked for. The reason must name 1000,
    // and the file must stay at its 5000 bytes.
    Fault({{QStringLiteral("range_from"), 1000}});
    auto file = Partial(5000);
    THttpJob job(&nam_);
    job.SetSink(file.get());
    job.SetResumeFrom(5000);
    EXPECT_FALSE(Run(job));
    file->close();
    EXPECT_TRUE(job.Error().contains(QLatin1String("1000"))) << job.Error().toStdString();
    EXPECT_EQ(FileBytes(), content_.left(5000)); // nothing appended
}

TEST_F(HttpJobResumeTest, WholeAnswerToAResumeStartsTheFileAgain)
{
    // With the range ignored the mirror sends the whole resource as 200, so the job must restart
    // its sink once and write from offset 0.
    Fault({{QStringLiteral("ignore_range"), true}});
    // What the file holds is not even the resource's beginning: it must go entirely.
    auto file = Partial(0, QByteArray(7000, 'x'));
    THttpJob job(&nam_);
    QSignalSpy restarted(&job, &THttpJob::Restarted);
    job.SetSink(file.get());
    job.SetResumeFrom(7000);
    ASSERT_TRUE(Run(job)) << job.Error().toStdString();
    file->close();
    EXPECT_EQ(job.Status(), 200);
    EXPECT_EQ(job.Offset(), 0);
    EXPECT_EQ(restarted.size(), 1);
    EXPECT_EQ(FileBytes(), content_);

    // A sink that cannot start again fails instead of appending.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write("partial");
    // A write-only QBuffer cannot be emptied the way the file was, so the whole answer must fail
    // and leave "partial" untouched.
    THttpJob again(&nam_);
    again.SetSink(&buffer);
    again.SetResumeFrom(7);
    EXPECT_FALSE(Run(again));
    EXPECT_EQ(buffer.data(), QByteArray("partial"));
}

TEST_F(HttpJobResumeTest, ErrorAnswersNeverReachTheSink)
{
    // Each error status is recorded on the job, while the 4000 bytes already held stay exactly as
    // they were.
    for (int status : {404, 500, 503}) {
        SCOPED_TRACE(status);
        Fault({{QStringLiteral("status"), status}});
        auto file = Partial(4000);
        THttpJob job(&nam_);
        job.SetSink(file.get());
        job.SetResumeFrom(4000);
        EXPECT_FALSE(Run(job));
        file->close();
        EXPECT_EQ(job.Status(), status);
        EXPECT_EQ(FileBytes(), content_.left(4000));
    }
}

TEST_F(HttpJobResumeTest, RangePastTheEndReportsTheSize)
{
    auto file = Partial(kSize);
    THttpJob job(&nam_);
    job.SetSink(file.get());
    // The file is already complete, so resuming at kSize asks past the end. The 416 answer still
    // yields the resource's size.
    job.SetResumeFrom(kSize);
    EXPECT_FALSE(Run(job));
    file->close();
    EXPECT_EQ(job.Status(), 416);
    EXPECT_EQ(job.ResourceSize(), kSize);
    EXPECT_EQ(FileBytes(), content_);
}

TEST_F(HttpJobResumeTest, CutAnswerFailsAndKeepsWhatArrived)
{
    // The answer stops after 100000 bytes. Since the file starts empty, it must hold exactly the
    // resource's first 100000 bytes.
    Fault({{QStringLiteral("cut"), 100000}, {QStringLiteral("count"), 1}});
    auto file = Partial(0);
    THttpJob job(&nam_);
    job.SetSink(file.get());
    EXPECT_FALSE(Run(job));
    file->close();
    EXPECT_EQ(FileBytes(), content_.left(100000));
}

} // namespace
