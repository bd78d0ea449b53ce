#pragma once
// One HTTP request as a job: GET or POST, the body kept in memory or streamed into a sink, an
// optional Range resume, the time-outs, 64-bit progress, abort, and one Finished signal.
//
// The job never blocks and never runs an event loop of its own: the caller starts it and waits
// for Finished while its own loop keeps running (the window keeps painting).
//
// https: certificates are verified against the system's roots plus, when the environment variable
// VANTOR_CA_FILE names a PEM file, the certificates in it (a private CA for tests or an operator's
// own service). An untrusted certificate fails the job with a reason that says so.
#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QTimer>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace vantor::http {

// Names the extra trusted certificate file for https requests.
inline constexpr char kTrustVariable[] = "VANTOR_CA_FILE";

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
    static constexpr qint64 kSinkReadBuffer = 1024 * 1024;
    static constexpr qint64 kSinkBlock = 256 * 1024;

    // `nam` must outlive the job. The destructor aborts a running request without emitting.
    explicit THttpJob(QNetworkAccessManager *nam, QObject *parent = nullptr);
    ~THttpJob() override;

    void SetLimits(const THttpLimits &limits) { limits_ = limits; }
    const THttpLimits &Limits() const { return limits_; }
    // Streams the body into `sink` (opened for writing, positioned by the caller) instead of
    // memory. The sink is not owned. The body of an error answer (400 and up) never reaches it,
    // and the reply's own buffer is bounded (kSinkReadBuffer), so memory does not grow with the size
    // of the download.
    void SetSink(QIODevice *sink) { sink_ = sink; }
    // Asks for the bytes from `offset` on ("Range: bytes=offset-"). Whether the server honoured it
    // shows in Status() and Offset(): 206 continues at `offset` (an answer that starts anywhere else
    // fails, so nothing is ever appended twice); 200 starts again from zero, and a file sink is then
    // emptied before the first byte is written (Restarted() tells). A sink that is not a file
    // cannot start again: the job fails instead.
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
    // Where this body starts in the whole resource: the range start of a 206 answer, else 0.
    qint64 Offset() const { return offset_; }
    // The whole resource's size as the answer states it: the total of Content-Range (206, and the
    // "bytes */N" of a 416), else Content-Length of a 200; -1 when unknown.
    qint64 ResourceSize() const { return resourceSize_; }
    QUrl Url() const { return url_; }

    // Decodes a body by the charset of its Content-Type; UTF-8 when none or an unknown one is given.
    static QString DecodeByContentType(const QByteArray &body, const QString &contentType);

signals:
    void Progress(qint64 received, qint64 total);
    // A resumed request was answered from the start (200): the file sink has been emptied.
    void Restarted();
    // Exactly once per started request, from the event loop.
    void Finished(bool ok);

private:
    void Start(QNetworkRequest request, const QByteArray *postBody);
    void OnMetaData();
    void OnReadyRead();
    void OnReplyFinished();
    void OnSslErrors(const QList<QSslError> &errors);
    void Fail(const QString &reason, TState state = TState::Failed);
    void Finish();
    bool TakeAvailable();
    bool CheckBodyStart();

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
    QByteArray sinkBlock_;
    QString contentType_;
    QString error_;
    QString sslError_; // why the peer's certificate was refused, when it was
    qint64 received_ = 0;
    qint64 total_ = -1;
    qint64 offset_ = 0;
    qint64 resourceSize_ = -1;
    bool bodyChecked_ = false;
    QUrl url_;
};

} // namespace vantor::http
