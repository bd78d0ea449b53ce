#pragma once
// Fetching a page as text, and the two searches the scrapers of the update tools use on it.
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QObject;

namespace vantor {

// The user agent every request of the update tools sends.
inline constexpr char kUpdateUserAgent[] = "Mozilla/5.0 (Windows NT 5.1; rv:8.0) Gecko/20100101 Firefox/8.0";

// Fetches `url` with a job of its own (the user agent above, the document time-outs and size
// bound) and decodes the body by DecodeHtml. `done` gets ok only for a transfer that
// succeeded with status 200. It is called once, from the event loop (never from inside GetHtml),
// and not at all when `context` is destroyed first (the fetch is aborted then).
void GetHtml(QNetworkAccessManager *nam, const QString &url, QObject *context,
             std::function<void(bool ok, const QString &text)> done);

// A page's text: by the charset its Content-Type names, else the one its own <meta> names (in its
// first 1024 bytes), else the ANSI code page. An unknown charset counts as none.
QString DecodeHtml(const QByteArray &body, const QString &contentType);

// The text between the first StartMark and the first EndMark after it; empty when either is
// missing.
QString GetBetween(const QString &Text, const QString &StartMark, const QString &EndMark);

// The same search from index Position (0 = the first character). On success Value is the text
// between the marks, Position moves just past EndMark and the result is true; otherwise false and
// neither changes.
bool GetBetweenFrom(const QString &Text, const QString &StartMark, const QString &EndMark, qsizetype &Position,
                    QString &Value);

} // namespace vantor
