#pragma once
// One HTTP request as a job: GET or POST, the body kept in memory or streamed into a sink, an
// optional Range resume, the time-outs, 64-bit progress, abort, and one Finished signal.
//
// The job never blocks and never runs an event loop of its own: the caller starts it and waits
// for Finished while its own loop keeps running (the window keeps painting).
#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace vantor::http {

struct THttpLimits {
    int ConnectTimeoutMs = 15000;       // until the request has been sent
    int StallTimeoutMs = 60000;         // without any progress afterwards
    int OverallTimeoutMs = 0;           // for the whole request, whatever trickles in; 0: none
    qint64 MaxBytes = 16 * 1024 * 1024; // body kept in memory; ignored when streaming to a sink
    // An answer whose header has more lines or bytes (repeated names count once per line) is no
    // answer we take: servers send a dozen lines of a few KB.
    int MaxHeaderLines = 256;
    qint64 MaxHeaderBytes = 256 * 1024;

    // Documents (mod info, server list, version document, account replies): also a deadline.
    static THttpLimits Document()
    {
        THttpLimits l;
        l.OverallTimeoutMs = 120000;
        return l;
    }
};

class THttpJob : public QObject {
    Q_OBJECT
public:
    enum class TState { Idle, Running, Succeeded, Failed, Aborted };

    // `nam` must outlive the job. The destructor aborts a running request without emitting.
    explicit THttpJob(QNetworkAccessManager *nam, QObject *parent = nullptr);
    ~THttpJob() override;

    void SetLimits(const THttpLimits &limits) { limits_ = limits; }
    const THttpLimits &Limits() const { return limits_; }
    // Streams the body into `sink` (opened for writing, positioned by the caller) instead of
    // memory. The sink is not owned.
    void SetSink(QIODevice *sink) { sink_ = sink; }
    // Asks for the bytes from `offset` on ("Range: bytes=offset-"). Whether the server honoured it
    // shows in Status(): 206 continues, 200 starts again from zero.
    void SetResumeFrom(qint64 offset) { resumeFrom_ = offset; }

    // Start the request. Only http and https addresses are fetched; anything else fails at once
    // (Finished is emitted from the event loop, never from inside these calls).
    void Get(QNetworkRequest request);
    void Post(QNetworkRequest request, const QByteArray &body);
    // Ends a running request; emits Finished(false) with the state Aborted.
    void Abort(const QString &reason = QStringLiteral("aborted"));

    TState State() const { return state_; }
    bool Running() const { return state_ == TState::Running; }
    bool Ok() const { return state_ == TState::Succeeded; }
    int Status() const { return status_; } // HTTP status, 0 when none arrived
    const QByteArray &Body() const { return body_; }
    QByteArray TakeBody() { return std::move(body_); }
    QString ContentType() const { return contentType_; }
    QString Error() const { return error_; } // the reason when not Ok
    qint64 Received() const { return received_; }
    qint64 Total() const { return total_; } // -1 when unknown
    QUrl Url() const { return url_; }

    // Decodes a body by the charset of its Content-Type; UTF-8 when none or an unknown one is given.
    static QString DecodeByContentType(const QByteArray &body, const QString &contentType);

signals:
    void Progress(qint64 received, qint64 total);
    // Exactly once per started request, from the event loop.
    void Finished(bool ok);

private:
    void Start(QNetworkRequest request, const QByteArray *postBody);
    void OnMetaData();
    void OnReadyRead();
    void OnReplyFinished();
    void Fail(const QString &reason, TState state = TState::Failed);
    void Finish();
    bool TakeAvailable();

    QNetworkAccessManager *nam_;
    QPointer<QNetworkReply> reply_;
    THttpLimits limits_;
    QIODevice *sink_ = nullptr;
    qint64 resumeFrom_ = -1;
    QTimer connectTimer_;
    QTimer overallTimer_;
    TState state_ = TState::Idle;
    int status_ = 0;
    QByteArray body_;
    QString contentType_;
    QString error_;
    qint64 received_ = 0;
    qint64 total_ = -1;
    QUrl url_;
};

} // namespace vantor::http
