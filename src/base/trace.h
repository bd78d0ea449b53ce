#pragma once
// Diagnostic trace: one composed line per notable step. Discards by default;
// VANTOR_TRACE=stderr or VANTOR_TRACE=<file> writes each line with a timestamp.
// Secrets are masked before anything is written (see MaskSecrets).
#include <QString>

namespace vantor {

// Safe from any thread.
void Trace(const QString &line);
// True when lines go anywhere (lets callers skip costly composition).
bool TraceEnabled();
// Re-reads VANTOR_TRACE (tests switch it at run time).
void ReloadTraceTarget();

// Qt's own messages (and the web engine's, which come through Qt) go into the trace, marked
// "Qt[<kind>] <category>: ", or nowhere while the trace discards: a player's terminal stays
// quiet. A fatal message still ends the process as Qt would.
void RouteQtMessagesToTrace();
// The line a Qt message becomes in the trace.
QString QtMessageTraceLine(QtMsgType type, const char *category, const QString &message);

// Replaces the values of password, code, token and key fields ("password=...", "\"token\":\"...\"",
// "token: ...") with "***".
QString MaskSecrets(const QString &line);

} // namespace vantor
