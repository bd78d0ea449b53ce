#pragma once
// One HTTP request as a job in the one shape of long work (base/longwork.h): GET or POST, the body
// kept in memory or streamed into a sink, an optional Range resume, the time-outs, 64-bit progress
// in bytes (Done() counts the body's bytes received, Total() is its length, -1 when unknown),
// abort, and one Finished(TWorkResult) whose reason says why a request failed.
//
// The job never blocks and never runs an event loop of its own: the caller starts it and waits
// for Finished while its own loop keeps running (the window keeps painting).
//
// https: certificates are verified against the system's roots plus, when the environment variable
// VANTOR_CA_FILE names a PEM file, the certificates in it (a private CA for tests or an operator's
// own service). An untrusted certificate fails the job with a reason that says so.
#include "base/longwork.h"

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

class THttpJob : public TLongWork {
    Q_OBJECT
public:
    static constexpr qint64 kSinkReadBuffer = 1024 * 1024;
    static constexpr qint64 kSinkBlock = 256 * 1024;

    // `nam` must outlive the job. The destructor ends a running request without emitting.
    explicit THttpJob(QNetworkAccessManager *nam, QObject *parent = nullptr);
    ~THttpJob() override;

    void SetLimits(const THttpLimits &limits) { FLimits = limits; }
    const THttpLimits &Limits() const { return FLimits; }
    // Streams the body into `sink` (opened for writing, positioned by the caller) instead of
    // memory. The sink is not owned. The body of an error answer (400 and up) never reaches it,
    // and the reply's own buffer is bounded (kSinkReadBuffer), so memory does not grow with the size
    // of the download.
    void SetSink(QIODevice *sink) { FSink = sink; }
    // Asks for the bytes from `offset` on ("Range: bytes=offset-"). Whether the server honoured it
    // shows in Status() and Offset(): 206 continues at `offset` (an answer that starts anywhere else
    // fails, so nothing is ever appended twice); 200 starts again from zero, and a file sink is then
    // emptied before the first byte is written (Restarted() tells). A sink that is not a file
    // cannot start again: the job fails instead.
    void SetResumeFrom(qint64 offset) { FResumeFrom = offset; }

    // The request Start() sends: a GET, or a POST of `body`.
    void SetGet(QNetworkRequest request);
    void SetPost(QNetworkRequest request, const QByteArray &body);
    // SetGet or SetPost, then Start(); a request still running is aborted first ("replaced by a
    // new request"). Only http and https addresses are fetched; anything else fails at once
    // (Finished comes from the event loop, as for every start).
    void Get(QNetworkRequest request);
    void Post(QNetworkRequest request, const QByteArray &body);

    bool Ok() const { return Result().Ok(); }
    int Status() const { return FStatus; } // HTTP status, 0 when none arrived
    const QByteArray &Body() const { return FBody; }
    QByteArray TakeBody() { return std::move(FBody); }
    QString ContentType() const { return FContentType; }
    // Where this body starts in the whole resource: the range start of a 206 answer, else 0.
    qint64 Offset() const { return FOffset; }
    // The whole resource's size as the answer states it: the total of Content-Range (206, and the
    // "bytes */N" of a 416), else Content-Length of a 200; -1 when unknown.
    qint64 ResourceSize() const { return FResourceSize; }
    QUrl Url() const { return FRequest.url(); }

    // Decodes a body by the charset of its Content-Type; UTF-8 when none or an unknown one is given.
    static QString DecodeByContentType(const QByteArray &body, const QString &contentType);

signals:
    // A resumed request was answered from the start (200): the file sink has been emptied.
    void Restarted();

protected:
    void Run() override;
    void StopWork() override;

private:
    void OnMetaData();
    void OnReadyRead();
    void OnReplyFinished();
    void OnSslErrors(const QList<QSslError> &errors);
    void Fail(const QString &reason);
    void Succeed();
    void DropReply();
    bool TakeAvailable();
    bool CheckBodyStart();

    QNetworkAccessManager *FNam;
    QPointer<QNetworkReply> FReply;
    THttpLimits FLimits;
    QIODevice *FSink = nullptr;
    qint64 FResumeFrom = -1;
    QNetworkRequest FRequest;
    QByteArray FPostBody;
    bool FPost = false;
    QTimer FConnectTimer;
    QTimer FOverallTimer;
    int FStatus = 0;
    QByteArray FBody;
    QByteArray FSinkBlock;
    QString FContentType;
    QString FSslError; // why the peer's certificate was refused, when it was
    qint64 FReceived = 0;
    qint64 FLength = -1; // Content-Length of the answer, -1 when none
    qint64 FOffset = 0;
    qint64 FResourceSize = -1;
    bool FBodyChecked = false;
};

} // namespace vantor::http
