#pragma once
// The "system ANSI code page" of the original platform: a process-wide setting (GBK by default)
// used for short strings in the records, the settings file and scripts.
#include <QByteArray>
#include <QString>

namespace platform {

// Name of the process-wide ANSI code page, as Qt's ICU codecs know it ("GBK" by default).
QByteArray AnsiCodePage();
// Switches the process-wide code page; returns false (and keeps the old one) for an unknown name.
bool SetAnsiCodePage(const QByteArray &name);

// Text -> bytes in the ANSI code page. Characters the code page lacks become '?'.
QByteArray ToAnsi(const QString &text);
// Bytes in the ANSI code page -> text. Invalid sequences become U+FFFD; a character cut off at the
// end (a lone lead byte) is dropped.
QString FromAnsi(QByteArrayView bytes);

// Bytes in the character set `name` (as a document or a reply names it: "GBK", "UTF-8",
// "windows-1252", ...) -> text, invalid sequences as U+FFFD. False when the name is unknown.
bool FromCharset(QByteArrayView bytes, const QByteArray &name, QString *text);

} // namespace platform
