#pragma once
// The account service's request shape: two parameter lists of "name=value" lines, the ext list
// packed into one field "ext" (Base64 of a compact JSON object), and a "sign" field, the MD5 of the
// sorted top-level lines joined by "&" with the signing key appended. The form body carries every
// field percent-encoded from UTF-8.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantor {

// Lines "name=value"; the value is everything after the first "=". Filled in the order the
// operation gives.
using TParamList = QStringList;

// The service's base address: VANTOR_ACCOUNT_SERVICE when set (a trailing "/" dropped), otherwise
// the built-in AccountServiceBase.
QString AccountServiceAddress();

// The text form of an ext list (every line followed by CR LF) -> the compact JSON object: one
// string member per name (a repeated name keeps its last value), values unchanged, Chinese written
// as it stands. Lines without "=" are a name with an empty value; empty lines are skipped.
QString ParamsToJson(const QString &lines);
// Standard Base64 (padded, no line breaks) of the text's UTF-8 bytes.
QString Base64EncodeUtf8(const QString &text);
// MD5 as 32 lower-case hex digits of the text taken as 7-bit ASCII: each UTF-16 unit above 127
// counts as one "?" byte.
QString MD5HexLower(const QString &text);

// Completes a request: appends "ext=..." to P, sorts P case-insensitively by whole line, and appends
// "sign=..." as its last line (the sort is not repeated).
void SignParams(TParamList &P, const TParamList &E, const QString &signKey);
// The signing text of a sorted list (what the digest covers before the key): lines joined by "&".
QString SigningText(const TParamList &sorted);

// application/x-www-form-urlencoded body in list order: names and values percent-encoded from
// UTF-8, a space as "+", fields joined by "&".
QByteArray FormBody(const TParamList &P);

} // namespace vantor
