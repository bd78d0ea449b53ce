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

// Replaces the values of password, code, token and key fields ("password=...", "\"token\":\"...\"",
// "token: ...") with "***".
QString MaskSecrets(const QString &line);

} // namespace vantor
