/*
 * Turns parameter lines into a signed form body for the account service. SignParams packs E into
 * JSON, then Base64, as "ext", sorts P case-insensitively and appends an MD5 "sign" over the
 * joined lines plus the key. FormBody then form-encodes the lines. SignParams must run before
 * FormBody, and nothing may be added to P after the sign.
 */
#include "account/signing.h"

#include "base/constants.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace vantor {

QString AccountServiceAddress()
{
    // The environment variable, when set and not blank, replaces the built-in base.
    QString base = qEnvironmentVariable("VANTOR_ACCOUNT_SERVICE").trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(AccountServiceBase);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString ParamsToJson(const QString &lines)
{
    QJsonObject ext;
    // Lines are split on CRLF and empty ones are skipped; a line without "=" becomes a key with an
    // empty value, e.g. "a=1\r\nb" gives {"a":"1","b":""}. A repeated name keeps its last value.
    for (const QString &line : lines.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            ext.insert(line, QString());
        else
            ext.insert(line.left(eq), line.mid(eq + 1));
    }
    return QString::fromUtf8(QJsonDocument(ext).toJson(QJsonDocument::Compact));
}

QString Base64EncodeUtf8(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString MD5HexLower(const QString &text)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const QChar c : text)
        ascii.append(c.unicode() > 127 ? '?' : char(c.unicode()));
    return QString::fromLatin1(QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex());
}

QString SigningText(const TParamList &sorted)
{
    return sorted.join(QLatin1Char('&'));
}

void SignParams(TParamList &P, const TParamList &E, const QString &signKey)
{
    QString text;
    // Every line, including the last, ends in CRLF; ParamsToJson skips the resulting empty last
    // piece.
    for (const QString &line : E)
        text += line + QStringLiteral("\r\n");
    P.append(QStringLiteral("ext=") + Base64EncodeUtf8(ParamsToJson(text)));
    // Case-insensitive, whole lines. The parameter names in use are lower case and differ in a
    // letter before any "=" or "_", so this is their alphabetical order on every platform; the
    // service sorts the same way.
    std::stable_sort(P.begin(), P.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The sign covers the sorted lines including ext, joined by "&", with the key appended
    // directly and no separator, e.g. "a=1&ext=..." + key.
    P.append(QStringLiteral("sign=") + MD5HexLower(SigningText(P) + signKey));
}

QByteArray FormBody(const TParamList &P)
{
    auto encode = [](const QString &text) {
        // Space is kept out of percent-encoding and then turned into "+", e.g. "a b&c" becomes
        // "a+b%26c".
        QByteArray e = QUrl::toPercentEncoding(text, QByteArrayLiteral(" "));
        e.replace(' ', '+');
        return e;
    };
    QByteArray body;
    for (const QString &line : P) {
        if (!body.isEmpty())
            body += '&';
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        body += encode(eq < 0 ? line : line.left(eq));
        body += '=';
        // A line without "=" is sent as "name=" with an empty value.
        if (eq >= 0)
            body += encode(line.mid(eq + 1));
    }
    return body;
}

} // namespace vantor
