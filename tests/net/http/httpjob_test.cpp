// The HTTP job against the real simulator: answers a broken or hostile server sends end as failed
// fetches with a reason, never as an empty success; limits are short so each case takes moments.
#include "common/simprocess.h"
#include "net/http/httpjob.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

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
    f.error = job.Error();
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

// The report's crash: a valid brotli stream followed by hundreds of KB of other bytes. Qt's own
// decoder is never asked (it fell over on the trailing bytes); an encoding we did not ask for is
// refused, so the caller tries its next address.
TEST_F(HttpJob, BrotliWithTrailingBytesIsAFailedFetch)
{
    for (const char *rule : {"encoding=br,pad=400000", "encoding=br", "encoding=br,body=empty,pad=300000"}) {
        SCOPED_TRACE(rule);
        Fault(QStringLiteral("/modinfo.json"), QString::fromLatin1(rule));
        ExpectFailed(DoFetch(nam_, sim_->Url(QStringLiteral("/modinfo.json")), Short()), "encoding");
    }
}

TEST_F(HttpJob, InvalidBodyLabelledBrotliIsAFailedFetch)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("encoding=br-invalid"));
    ExpectFailed(DoFetch(nam_, sim_->Url(QStringLiteral("/modinfo.json")), Short()), "encoding");
}

// The report's hang: the document, then a byte now and then, never reaching the length. The
// no-progress time-out never fires; the overall deadline ends it.
TEST_F(HttpJob, TricklingServerMeetsTheOverallDeadline)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("trickle=100"));
    const Fetch f = DoFetch(nam_, sim_->Url(QStringLiteral("/modinfo.json")), Short(1500));
    ExpectFailed(f, "no complete answer within 1500 ms");
    EXPECT_GE(f.ms, 1400) << "not before its deadline";
}

TEST_F(HttpJob, DocumentsHaveADeadlineByDefault)
{
    EXPECT_EQ(THttpLimits::Document().OverallTimeoutMs, 120000);
    EXPECT_EQ(THttpLimits().OverallTimeoutMs, 0) << "downloads into a file have none";
}

TEST_F(HttpJob, AnswerShorterThanItsLengthIsAFailedFetch)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("cut=10"));
    ExpectFailed(DoFetch(nam_, sim_->Url(QStringLiteral("/modinfo.json")), Short()));
}

// A header that never ends: the connection closes inside it.
TEST_F(HttpJob, CutOffHeaderIsAFailedFetch)
{
    for (const char *rule : {"header=cut:100", "header=cut:3000000"}) {
        SCOPED_TRACE(rule);
        Fault(QStringLiteral("/modinfo.json"), QString::fromLatin1(rule));
        ExpectFailed(DoFetch(nam_, sim_->RawUrl(QStringLiteral("/modinfo.json")), Short()));
    }
}

// A header of very many lines: Qt drops its fields and reads on as if there had been none; the
// job takes that for what it is. A header of a few lines is read as usual.
TEST_F(HttpJob, HugeHeaderIsAFailedFetch)
{
    for (const char *rule : {"header=lines:101", "header=lines:400000"}) {
        SCOPED_TRACE(rule);
        Fault(QStringLiteral("/modinfo.json"), QString::fromLatin1(rule));
        ExpectFailed(DoFetch(nam_, sim_->RawUrl(QStringLiteral("/modinfo.json")), Short()), "header");
    }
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

TEST_F(HttpJob, ReplyWithoutAStatusIsAFailedFetch)
{
    Fault(QStringLiteral("/modinfo.json"), QStringLiteral("header=junk"));
    ExpectFailed(DoFetch(nam_, sim_->RawUrl(QStringLiteral("/modinfo.json")), Short()));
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

} // namespace
