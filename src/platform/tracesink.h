#pragma once
// Where this process's trace lines go: the standard error stream when VANTOR_TRACE is "stderr",
// appended to the file it names otherwise, nowhere when it is unset. Like the standard streams
// themselves this belongs to the process: the setting is read at the first use and again on
// ReloadTraceSink(), and each line is written whole under one lock, from any thread.
#include <QByteArray>

namespace vantor::platform {

bool TraceSinkOpen();
// Writes `text` (one or more whole lines) to the sink; nothing when it is closed.
void WriteTraceText(const QByteArray &text);
void ReloadTraceSink();

} // namespace vantor::platform
