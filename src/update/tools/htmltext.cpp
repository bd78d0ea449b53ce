/*
 * Fetches web pages, turns their bytes into text, and cuts values out of that text between two
 * marks. DecodeHtml tries the charset named in the Content-Type header, then one named in a meta
 * tag, then the system's ANSI code page. GetHtml runs an HTTP job and hands the decoded page to
 * its callback.
 */
#include "update/tools/htmltext.h"

#include "net/http/httpjob.h"
#include "platform/codepage.h"

#include <QNetworkRequest>
#include <QUrl>

namespace vantor {

namespace {
// The charset a page names for itself: <meta charset="x"> or <meta http-equiv=... content="...;
// charset=x">, in its head.
QByteArray MetaCharset(const QByteArray &body)
{
    // Only the first 1024 bytes are searched, lower-cased so that 'CHARSET=' and '<META' match
    // too.
    const QByteArray head = body.left(1024).toLower();
    for (qsizetype meta = head.indexOf("<meta"); meta >= 0; meta = head.indexOf("<meta", meta + 5)) {
        const qsizetype end = head.indexOf('>', meta);
        // A tag without a closing '>' runs to the end of the searched head.
        const QByteArray tag = head.mid(meta, end < 0 ? -1 : end - meta);
        const qsizetype at = tag.indexOf("charset=");
        if (at < 0)
            continue;
        qsizetype from = at + 8;
        // Skips quotes and blanks, then takes letters, digits, '-' and '_': 'content="text/html;
        // charset=gbk"' gives 'gbk', and '<meta charset="utf-8">' gives 'utf-8'.
        while (from < tag.size() && (tag[from] == '"' || tag[from] == '\'' || tag[from] == ' '))
            ++from;
        qsizetype to = from;
        while (to < tag.size() && (QChar::isLetterOrNumber(uchar(tag[to])) || tag[to] == '-' || tag[to] == '_'))
            ++to;
        if (to > from)
            return tag.mid(from, to - from);
    }
    return QByteArray();
}

QString DecodeBy(const QByteArray &name, const QByteArray &body, bool *known)
{
    QString text;
    *known = !name.isEmpty() && platform::FromCharset(body, name, &text);
    return text;
}
} // namespace

QString DecodeHtml(const QByteArray &body, const QString &contentType)
{
    bool known = false;
    const qsizetype at = contentType.indexOf(QLatin1StringView("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // The value ends at the next ';' and loses its quotes: 'text/html; charset="GBK"' gives
        // GBK.
        QString name = contentType.mid(at + 8).section(u';', 0, 0).trimmed();
        name.remove(u'"');
        const QString text = DecodeBy(name.toLatin1(), body, &known);
        if (known)
            return text;
    }
    const QString text = DecodeBy(MetaCharset(body), body, &known);
    // When neither source names a usable charset, the bytes are read in the system's ANSI code
    // page.
    return known ? text : platform::FromAnsi(body);
}

void GetHtml(QNetworkAccessManager *nam, const QString &url, QObject *context,
             std::function<void(bool ok, const QString &text)> done)
{
    // The job belongs to the context object and deletes itself once Finished arrives.
    auto *job = new http::THttpJob(nam, context);
    job->SetLimits(http::THttpLimits::Document());
    QObject::connect(job, &http::THttpJob::Finished, job, [job, done = std::move(done)](const TWorkResult &fetched) {
        job->deleteLater();
        // Only a fetch that worked and answered 200 counts; otherwise done gets false and empty
        // text.
        const bool ok = fetched.Ok() && job->Status() == 200;
        done(ok, ok ? DecodeHtml(job->Body(), job->ContentType()) : QString());
    });
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUpdateUserAgent));
    job->Get(request);
}

QString GetBetween(const QString &Text, const QString &StartMark, const QString &EndMark)
{
    qsizetype position = 0;
    QString value;
    // Returns an empty string when either mark is missing.
    GetBetweenFrom(Text, StartMark, EndMark, position, value);
    return value;
}

bool GetBetweenFrom(const QString &Text, const QString &StartMark, const QString &EndMark, qsizetype &Position,
                    QString &Value)
{
    // A start position below zero or past the text finds nothing and leaves Value and Position as
    // they were.
    if (Position < 0 || Position > Text.size())
        return false;
    const qsizetype start = Text.indexOf(StartMark, Position);
    if (start < 0)
        return false;
    const qsizetype from = start + StartMark.size();
    const qsizetype end = Text.indexOf(EndMark, from);
    if (end < 0)
        return false;
    Value = Text.mid(from, end - from);
    // Position moves past the end mark, so repeated calls walk through successive matches: in
    // 'a<b>x</b>' with marks '<b>' and '</b>', Value is 'x' and Position becomes 9.
    Position = end + EndMark.size();
    return true;
}

} // namespace vantor
