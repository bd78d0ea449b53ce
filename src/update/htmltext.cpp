/*
 * Fetches a text page and cuts values out of it. GetHtml issues one GET with document limits and
 * the updater's user agent, reports ok only for status 200 and decodes the body with the ANSI code
 * page. GetBetweenFrom returns text between two markers and moves a cursor past the end marker, so
 * repeated calls walk successive matches.
 */
#include "update/htmltext.h"

#include "net/http/httpjob.h"
#include "platform/codepage.h"

#include <QNetworkRequest>
#include <QUrl>

namespace vantor {

void GetHtml(QNetworkAccessManager *nam, const QString &url, QObject *context,
             std::function<void(bool ok, const QString &text)> done)
{
    auto *job = new http::THttpJob(nam, context);
    job->SetLimits(http::THttpLimits::Document());
    QObject::connect(job, &http::THttpJob::Finished, job, [job, done = std::move(done)](bool ok) {
        job->deleteLater();
        // A transfer that ended without error but with another status still counts as a failure.
        ok = ok && job->Status() == 200;
        done(ok, ok ? platform::FromAnsi(job->Body()) : QString());
    });
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUpdateUserAgent));
    job->Get(request);
}

QString GetBetween(const QString &Text, const QString &StartMark, const QString &EndMark)
{
    qsizetype position = 0;
    QString value;
    GetBetweenFrom(Text, StartMark, EndMark, position, value);
    return value;
}

bool GetBetweenFrom(const QString &Text, const QString &StartMark, const QString &EndMark, qsizetype &Position,
                    QString &Value)
{
    // On any failure Value and Position are left untouched.
    if (Position < 0 || Position > Text.size())
        return false;
    const qsizetype start = Text.indexOf(StartMark, Position);
    if (start < 0)
        return false;
    // For example "a[x]b[y]" with marks "[" and "]" from 0 gives "x" and Position 4; the next call
    // gives "y".
    const qsizetype from = start + StartMark.size();
    const qsizetype end = Text.indexOf(EndMark, from);
    if (end < 0)
        return false;
    Value = Text.mid(from, end - from);
    Position = end + EndMark.size();
    return true;
}

} // namespace vantor
