/*
 * Runs one blocking HTTP GET on its own thread and reports by signal. It emits RequestStarted,
 * then either Failed with the reason or Fetched with the body, decoded by its content type and
 * with its line breaks normalised.
 */
#include "catalogue/srvlistfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace vantor {

TSrvListFetch::TSrvListFetch(QString url, THttpLimits limits, QObject *parent)
    : QThread(parent), url_(std::move(url)), limits_(limits)
{
}

QString TSrvListFetch::NormaliseLineBreaks(QString text)
{
    // Pairs must go first, or each CR LF would become two breaks: CR LF then a lone CR gives two
    // LF.
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(u'\r', u'\n');
    // Empty text stays empty, with no break added.
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text.append(u'\n');
    return text;
}

void TSrvListFetch::run()
{
    // Created inside run so that it belongs to the worker thread.
    QNetworkAccessManager nam;
    emit RequestStarted();
    // The predicate lets requestInterruption() end the wait.
    const THttpResult r =
        HttpGetBlocking(nam, QNetworkRequest(QUrl(url_)), limits_, [this] { return isInterruptionRequested(); });
    if (!r.Ok) {
        emit Failed(r.Error);
        return;
    }
    emit Fetched(NormaliseLineBreaks(DecodeByContentType(r.Body, r.ContentType)));
}

} // namespace vantor
