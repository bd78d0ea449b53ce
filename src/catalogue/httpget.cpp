/*
 * Fetches one document over HTTP while a local event loop runs, and decodes a body by its
 * Content-Type charset. HttpGetBlocking connects reply and timer signals to lambdas that share the
 * body being built and the first abort reason. The download stops on a connect time-out, a stall,
 * an oversized body or a cancel request. Once the loop ends, the abort reason, then the reply's
 * error, then the status decide the result's Error, in that order.
 */
#include "catalogue/httpget.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace vantor {

THttpResult HttpGetBlocking(QNetworkAccessManager &nam, QNetworkRequest request, const THttpLimits &limits,
                            const std::function<bool()> &cancelled)
{
    THttpResult result;
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        result.Error = QStringLiteral("not an http address: %1").arg(url.toString());
        return result;
    }
    // Stalls are left to Qt's transfer time-out, which ends the reply as cancelled with no abort
    // reason; that is how the branch below tells a stall apart.
    request.setTransferTimeout(limits.StallTimeoutMs);

    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QEventLoop loop;
    QString abortReason;
    // Only the first reason is kept, because abort() itself makes the reply finish and a later
    // cause must not replace the real one.
    auto abortWith = [&](const QString &reason) {
        if (abortReason.isEmpty())
            abortReason = reason;
        reply->abort();
    };

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &loop,
                     [&] { abortWith(QStringLiteral("no connection within %1 ms").arg(limits.ConnectTimeoutMs)); });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        connectTimer.stop();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.MaxBytes)
            abortWith(
                QStringLiteral("document of %1 bytes is larger than %2").arg(length.toLongLong()).arg(limits.MaxBytes));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        connectTimer.stop();
        // The check comes before reading, so the body never exceeds MaxBytes; e.g. with MaxBytes
        // at 16 MiB, 16 MiB held plus one waiting byte aborts.
        if (result.Body.size() + reply->bytesAvailable() > limits.MaxBytes) {
            abortWith(QStringLiteral("document larger than %1 bytes").arg(limits.MaxBytes));
            return;
        }
        result.Body.append(reply->readAll());
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    QTimer cancelPoll;
    if (cancelled) {
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (cancelled())
                abortWith(QStringLiteral("cancelled"));
        });
        cancelPoll.start(100);
    }
    connectTimer.start(limits.ConnectTimeoutMs);
    // A reply that has already finished will not emit finished again, so the loop would never
    // quit.
    if (!reply->isFinished())
        loop.exec();
    connectTimer.stop();
    cancelPoll.stop();
    if (!reply->isFinished()) {
        // The wait ended without the reply (the application is quitting): that is no download.
        if (abortReason.isEmpty())
            abortReason = QStringLiteral("interrupted");
        reply->abort();
    }

    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.ContentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!abortReason.isEmpty()) {
        result.Error = abortReason;
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.Error = QStringLiteral("no progress within %1 ms").arg(limits.StallTimeoutMs);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.Error = reply->errorString();
    } else if (result.Status >= 400) {
        result.Error = QStringLiteral("HTTP status %1").arg(result.Status);
    } else {
        // Bytes still unread when finished arrived count against the limit too.
        if (result.Body.size() + reply->bytesAvailable() > limits.MaxBytes)
            result.Error = QStringLiteral("document larger than %1 bytes").arg(limits.MaxBytes);
        else {
            result.Body.append(reply->readAll());
            result.Ok = true;
        }
    }
    // A failed fetch never returns a partial body.
    if (!result.Ok)
        result.Body.clear();
    // The reply is deleted here, outside any of its own signal emissions.
    reply->disconnect();
    return result;
}

QString DecodeByContentType(const QByteArray &body, const QString &contentType)
{
    // The charset name is the text after the first "charset=" up to the next semicolon, without
    // spaces or quotes; e.g. text/html; charset="ISO-8859-1" gives ISO-8859-1.
    const qsizetype at = contentType.indexOf(QLatin1StringView("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString name = contentType.mid(at + 8).section(u';', 0, 0).trimmed();
        name.remove(u'"');
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace vantor
