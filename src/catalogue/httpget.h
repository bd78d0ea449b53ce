#pragma once
// One blocking HTTP GET that keeps the calling thread's event loop running (a local QEventLoop),
// so a GUI thread keeps painting. Works on any thread that owns `nam`.
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace vantor {

struct THttpLimits {
    int ConnectTimeoutMs = 15000; // until the request has been sent
    int StallTimeoutMs = 60000;   // without any progress afterwards
    qint64 MaxBytes = 16 * 1024 * 1024;
};

struct THttpResult {
    bool Ok = false;
    int Status = 0; // HTTP status, 0 when none arrived
    QByteArray Body;
    QString ContentType;
    QString Error; // reason when !Ok
};

// Only http and https addresses are fetched; anything else fails without a request.
// A status of 400 or more, a transport error, a time-out, a body over MaxBytes and `cancelled()`
// returning true (polled every 100 ms) all give Ok == false.
THttpResult HttpGetBlocking(QNetworkAccessManager &nam, QNetworkRequest request, const THttpLimits &limits,
                            const std::function<bool()> &cancelled = {});

// Decodes a body by the charset of its Content-Type; UTF-8 when none or an unknown one is given.
QString DecodeByContentType(const QByteArray &body, const QString &contentType);

} // namespace vantor
