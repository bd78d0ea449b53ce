// The HTTP job against the real simulator: answers a broken or hostile server sends end as failed
// fetches with a reason, never as an empty success; the job keeps the one shape of long work; a
// resumed download continues where it was asked to and never writes an error page into its sink.
#include "common/simprocess.h"
#include "common/testutil.h"
#include "net/http/httpfaults.h"
#include "net/http/httpjob.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using vantor::TWorkResult;
using vantor::TWorkState;
using vantor::http::THttpJob;
using vantor::http::THttpLimits;

namespace {

struct Fetch {
    bool finished = false;
    bool ok = false;
    QString error;
    QByteArray body;
    int status = 0;
    qint64 ms = 0;
};

// Limits with room: the faults these cases send arrive long before any of them on a loaded
// machine too (a sanitized build reads a header of 400,000 lines for seconds without a byte of
// body, which a short no-progress limit would take for a stall). Only the overall deadline is
// ever the subject of a case, and then it is given.
THttpLimits Short(int overallMs = 60000)
{
    THttpLimits l;
    l.ConnectTimeoutMs = 60000;
    l.StallTimeoutMs = 60000;
    l.OverallTimeoutMs = overallMs;
    return l;
}

Fetch DoFetch(QNetworkAccessManager &nam, const QString &url, const THttpLimits &limits,
              const QByteArray *post = nullptr)
{
    THttpJob job(&nam);
    job.SetLimits(limits);
    QSignalSpy finished(&job, &THttpJob::Finished);
    QElapsedTimer clock;
    clock.start();
    if (post)
        job.Post(QNetworkRequest(QUrl(url)), *post);
    else
        job.Get(QNetworkRequest(QUrl(url)));
    Fetch f;
    f.finished = !finished.isEmpty() || finished.wait(120000);
    f.ms = clock.elapsed();
    f.ok = job.Ok();
    f.error = job.Result().Reason;
    if (!finished.isEmpty()) {
        EXPECT_EQ(finished.first().first().value<TWorkResult>().State, job.State()) << "the result it finished with";
    }
    f.body = job.Body();
    f.status = job.Status();
    EXPECT_EQ(finished.size(), 1) << "Finished exactly once";
    return f;
}

class HttpJob : public testing::Test {
protected:
    static void SetUpTestSuite() { sim_ = StartSuiteSimulator(); }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_GT(sim_->Port(), 0);
        ASSERT_TRUE(sim_->Reset());
    }
    static void Fault(const QString &path, const QString &rule)
    {
        ASSERT_TRUE(sim_->SetFault(path, QJsonObject{{QStringLiteral("rule"), rule}})) << rule.toStdString();
    }
    // A failed fetch: finished, not Ok, no body, a reason.
    static void ExpectFailed(const Fetch &f, const char *reasonPart = nullptr)
    {
        EXPECT_TRUE(f.finished);
        EXPECT_FALSE(f.ok) << "status " << f.status << ", " << f.body.size() << " bytes";
        EXPECT_TRUE(f.body.isEmpty());
        EXPECT_FALSE(f.error.isEmpty());
        if (reasonPart) {
            EXPECT_TRUE(f.error.contains(QLatin1String(reasonPart))) << f.error.toStdString();
        }
    }

    static TSimProcess *sim_;
    QNetworkAccessManager nam_;
};
TSimProcess *HttpJob::sim_ = nullptr;

TEST_F(HttpJob, ADocumentArrivesWhole)
{
    const Fetch f = DoFetch(nam_, sim_->Url(QStringLiteral("/modinfo.json")), Short());
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    EXPECT_EQ(f.status, 200);
    EXPECT_TRUE(f.body.contains("modData"));
}

// Every request, GET or POST, asks for the body as it is: no compressed encodings at all.
TEST_F(HttpJob, EveryRequestAsksForTheIdentityEncoding)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QList<QByteArray> heads;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &heads] {
            const QByteArray all = s->peek(s->bytesAvailable());
            if (!all.contains("\r\n\r\n"))
                return;
            heads << all.left(all.indexOf("\r\n\r\n")).toLower();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
            s->disconnectFromHost();
        });
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort());
    EXPECT_TRUE(DoFetch(nam_, url, Short()).ok);
    const QByteArray body("a=1");
    EXPECT_TRUE(DoFetch(nam_, url, Short(), &body).ok);
    ASSERT_EQ(heads.size(), 2);
    for (const QByteArray &head : heads) {
        EXPECT_TRUE(head.contains("\r\naccept-encoding: identity")) << head.toStdString();
        EXPECT_FALSE(head.contains("br")) << head.toStdString();
        EXPECT_FALSE(head.contains("gzip")) << head.toStdString();
    }
}

// Every answer of a broken or hostile server (the table the retrieval's tests share) is a failed
// fetch with its reason; one that never ends meets the limit that ends it, and not before it.
TEST_F(HttpJob, BrokenAndHostileAnswersAreFailedFetches)
{
    constexpr int kLimitMs = 1500;
    for (const httpfaults::TCase &c : httpfaults::Cases()) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(sim_->Reset());
        ASSERT_TRUE(sim_->SetFault(QStringLiteral("/modinfo.json"), c.Fault));
        THttpLimits limits = Short();
        if (c.Ends == httpfaults::TEnds::Stall)
            limits.StallTimeoutMs = kLimitMs;
        if (c.Ends == httpfaults::TEnds::Deadline)
            limits.OverallTimeoutMs = kLimitMs;
        const QString path = QStringLiteral("/modinfo.json");
        const Fetch f = DoFetch(nam_, c.RawPort ? sim_->RawUrl(path) : sim_->Url(path), limits);
        ExpectFailed(f, c.Reason);
        if (c.Ends != httpfaults::TEnds::Answer) {
            EXPECT_TRUE(f.error.contains(QString::number(kLimitMs))) << f.error.toStdString();
            EXPECT_GE(f.ms, kLimitMs - 100) << "not before its limit";
        }
    }
}

// A header of a few lines is read as usual.
TEST_F(HttpJob, HeaderOfAFewLinesIsRead)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("header=lines:20"));
    const Fetch f = DoFetch(nam_, sim_->RawUrl(QStringLiteral("/modinfo.json")), Short());
    EXPECT_TRUE(f.ok) << f.error.toStdString();
    EXPECT_TRUE(f.body.contains("modData"));
}

// Our own bound on the header's lines and bytes, below Qt's.
TEST_F(HttpJob, HeaderBeyondTheJobsBoundIsAFailedFetch)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("header=lines:60"));
    THttpLimits tight = Short();
    tight.MaxHeaderLines = 256;
    tight.MaxHeaderBytes = 100; // sixty values joined under one name pass it
    ExpectFailed(DoFetch(nam_, sim_->RawUrl(QStringLiteral("/modinfo.json")), tight), "header of");
}

// The one shape of long work: Finished exactly once per start, never from inside the start; an
// abort finishes at once with its reason; progress counts the body's bytes; a job starts again.
TEST_F(HttpJob, KeepsTheShapeOfLongWork)
{
    THttpJob job(&nam_);
    job.SetLimits(Short());
    QList<TWorkResult> ends;
    QObject::connect(&job, &THttpJob::Finished, [&](const TWorkResult &r) { ends << r; });

    job.Get(QNetworkRequest(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(ends.isEmpty()) << "not from inside the start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ends.isEmpty(); }, 10000));
    EXPECT_EQ(ends.first().State, TWorkState::Failed);
    EXPECT_TRUE(ends.first().Reason.contains(QLatin1String("not an http address")))
        << ends.first().Reason.toStdString();

    ends.clear();
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("trickle=100"));
    job.Get(QNetworkRequest(QUrl(sim_->Url(QStringLiteral("/modinfo.json")))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.Done() > 0; }, 30000)) << "the trickle's first bytes";
    job.Abort(QStringLiteral("the player left"));
    ASSERT_EQ(ends.size(), 1) << "from inside the abort";
    EXPECT_EQ(ends.first().State, TWorkState::Aborted);
    EXPECT_EQ(ends.first().Reason, QStringLiteral("the player left"));
    EXPECT_TRUE(job.Body().isEmpty()) << "an aborted body is no document";
    job.Abort();
    EXPECT_EQ(ends.size(), 1) << "aborting what is not running does nothing";

    ASSERT_TRUE(sim_->Reset());
    ends.clear();
    QList<qint64> done;
    QObject::connect(&job, &THttpJob::ProgressChanged, [&](qint64 d, qint64) { done << d; });
    job.Get(QNetworkRequest(QUrl(sim_->Url(QStringLiteral("/modinfo.json")))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ends.isEmpty(); }, 60000));
    ASSERT_TRUE(ends.first().Ok()) << ends.first().Reason.toStdString();
    EXPECT_TRUE(ends.first().Reason.isEmpty());
    EXPECT_EQ(job.Done(), job.Body().size());
    EXPECT_EQ(job.Total(), job.Body().size());
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.last(), job.Body().size());
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.size(), 1) << "exactly once";
}

// Destroyed while it runs: the request ends and nothing is emitted.
TEST_F(HttpJob, DestroyedWhileRunningEmitsNothing)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("trickle=100"));
    int ends = 0;
    {
        THttpJob job(&nam_);
        QObject::connect(&job, &THttpJob::Finished, [&] { ++ends; });
        job.Get(QNetworkRequest(QUrl(sim_->Url(QStringLiteral("/modinfo.json")))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return job.Done() > 0; }, 30000));
    }
    QTest::qWait(200);
    EXPECT_EQ(ends, 0);
}

// The simulator's brotli stream is valid: Qt's decoder, asked as before, gives the document back.
TEST_F(HttpJob, SimulatorBrotliStreamIsValid)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("encoding=br"));
    QNetworkRequest request(QUrl(sim_->Url(QStringLiteral("/modinfo.json"))));
    QNetworkReply *reply = nam_.get(request); // Qt's own Accept-Encoding, with br
    QSignalSpy done(reply, &QNetworkReply::finished);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_TRUE(reply->readAll().contains("modData"));
    delete reply;
}

// The resume and sink rules against the simulator's mirror: a 206 must start where it was asked
// to, a 200 to a resumed request empties the file sink, an error answer never reaches the sink, a
// 416 reports the resource's size.
QByteArray Pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 251) & 0xFF);
    return b;
}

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
        testutil::WriteFile(path, bytes.isNull() ? content_.left(have) : bytes);
        auto f = std::make_unique<QFile>(path);
        EXPECT_TRUE(f->open(QIODevice::ReadWrite));
        f->seek(f->size());
        return f;
    }
    bool Run(THttpJob &job)
    {
        QSignalSpy done(&job, &THttpJob::Finished);
        job.Get(QNetworkRequest(QUrl(sim_.Url(QStringLiteral("/client/pkg.bin")))));
        EXPECT_TRUE(done.wait(60000));
        return done.size() == 1 && done.first().first().value<TWorkResult>().Ok();
    }
    QByteArray FileBytes() const { return testutil::ReadFile(dir_.filePath(QStringLiteral("download.bin"))); }

    QTemporaryDir dir_;
    TSimProcess sim_;
    QByteArray content_;
    QNetworkAccessManager nam_;
};

TEST_F(HttpJobResumeTest, ContinuesAtTheAskedOffset)
{
    for (qint64 have : {qint64(1), qint64(kSize / 2), qint64(kSize - 1)}) {
        SCOPED_TRACE(have);
        auto file = Partial(have);
        THttpJob job(&nam_);
        job.SetSink(file.get());
        job.SetResumeFrom(have);
        ASSERT_TRUE(Run(job)) << job.Result().Reason.toStdString();
        file->close();
        EXPECT_EQ(job.Status(), 206);
        EXPECT_EQ(job.Offset(), have);
        EXPECT_EQ(job.ResourceSize(), kSize);
        EXPECT_EQ(job.Done(), kSize - have);
        EXPECT_EQ(FileBytes(), content_);
    }
}

TEST_F(HttpJobResumeTest, AnswerFromAnotherOffsetIsRefusedBeforeWriting)
{
    Fault({{QStringLiteral("range_from"), 1000}});
    auto file = Partial(5000);
    THttpJob job(&nam_);
    job.SetSink(file.get());
    job.SetResumeFrom(5000);
    EXPECT_FALSE(Run(job));
    file->close();
    EXPECT_TRUE(job.Result().Reason.contains(QLatin1String("1000"))) << job.Result().Reason.toStdString();
    EXPECT_EQ(FileBytes(), content_.left(5000)); // nothing appended
}

TEST_F(HttpJobResumeTest, WholeAnswerToAResumeStartsTheFileAgain)
{
    Fault({{QStringLiteral("ignore_range"), true}});
    // What the file holds is not even the resource's beginning: it must go entirely.
    auto file = Partial(0, QByteArray(7000, 'x'));
    THttpJob job(&nam_);
    QSignalSpy restarted(&job, &THttpJob::Restarted);
    job.SetSink(file.get());
    job.SetResumeFrom(7000);
    ASSERT_TRUE(Run(job)) << job.Result().Reason.toStdString();
    file->close();
    EXPECT_EQ(job.Status(), 200);
    EXPECT_EQ(job.Offset(), 0);
    EXPECT_EQ(restarted.size(), 1);
    EXPECT_EQ(FileBytes(), content_);

    // A sink that cannot start again fails instead of appending.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write("partial");
    THttpJob again(&nam_);
    again.SetSink(&buffer);
    again.SetResumeFrom(7);
    EXPECT_FALSE(Run(again));
    EXPECT_EQ(buffer.data(), QByteArray("partial"));
}

TEST_F(HttpJobResumeTest, ErrorAnswersNeverReachTheSink)
{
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
    job.SetResumeFrom(kSize);
    EXPECT_FALSE(Run(job));
    file->close();
    EXPECT_EQ(job.Status(), 416);
    EXPECT_EQ(job.ResourceSize(), kSize);
    EXPECT_EQ(FileBytes(), content_);
}

TEST_F(HttpJobResumeTest, CutAnswerFailsAndKeepsWhatArrived)
{
    Fault({{QStringLiteral("cut"), 100000}, {QStringLiteral("count"), 1}});
    auto file = Partial(0);
    THttpJob job(&nam_);
    job.SetSink(file.get());
    EXPECT_FALSE(Run(job));
    file->close();
    EXPECT_EQ(FileBytes(), content_.left(100000));
}

} // namespace
