#pragma once
// Lenient reading of JSON values (catalogue documents, account-service replies). Operators write
// numbers as strings and strings as numbers; every conversion between the two lives here so the
// document readers stay free of type juggling.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vantor::json {

// A string as it stands; a number as decimal text ("7000", "-3", "1.5"); a Boolean as
// "true"/"false"; null, missing, arrays and objects as empty text.
QString Text(const QJsonValue &v);

// A number truncated toward zero; a string holding a decimal integer or a decimal number
// (surrounding blanks allowed); a Boolean as 1/0. Anything else, and any value outside the
// 64-bit range, gives `fallback`.
qint64 Int64(const QJsonValue &v, qint64 fallback = 0);
// As Int64, but values outside the 32-bit range give `fallback` too.
int Int32(const QJsonValue &v, int fallback = 0);

// Strict decimal integer: leading blanks, an optional sign and digits only, nothing else (no
// trailing blank), within 32 bits.
std::optional<int> ParseDecimalInt(const QString &text);

// Shorthands for object members (missing keys give the empty/zero result).
inline QString TextOf(const QJsonObject &o, QLatin1StringView key)
{
    return Text(o.value(key));
}
inline int Int32Of(const QJsonObject &o, QLatin1StringView key)
{
    return Int32(o.value(key));
}

} // namespace vantor::json
