/*
 * Keeps one process-wide trace destination, chosen from VANTOR_TRACE on first use or on
 * ReloadTraceSink, behind one mutex so every query and write sees a settled choice and whole texts
 * never interleave. In file mode, each write opens the file for append and closes it again, so no
 * handle stays open between writes.
 */
#include "platform/tracesink.h"

#include <QFile>
#include <QMutex>
#include <QString>

#include <cstdio>

namespace vantor::platform {
namespace {
struct TSink {
    QMutex Lock;
    bool Loaded = false;
    bool ToStderr = false;
    QString File;
};

TSink &Sink()
{
    // Never destroyed: Qt's threads may still report through the trace while statics are torn down.
    static TSink &sink = *new TSink;
    return sink;
}

void LoadLocked(TSink &sink)
{
    const QByteArray v = qgetenv("VANTOR_TRACE");
    sink.ToStderr = (v == "stderr");
    sink.File = (!v.isEmpty() && !sink.ToStderr) ? QString::fromLocal8Bit(v) : QString();
    sink.Loaded = true;
}
} // namespace

void ReloadTraceSink()
{
    TSink &sink = Sink();
    QMutexLocker l(&sink.Lock);
    LoadLocked(sink);
}

bool TraceSinkOpen()
{
    TSink &sink = Sink();
    QMutexLocker l(&sink.Lock);
    if (!sink.Loaded)
        LoadLocked(sink);
    return sink.ToStderr || !sink.File.isEmpty();
}

void WriteTraceText(const QByteArray &text)
{
    TSink &sink = Sink();
    QMutexLocker l(&sink.Lock);
    if (!sink.Loaded)
        LoadLocked(sink);
    if (sink.ToStderr) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return;
    }
    if (sink.File.isEmpty())
        return;
    // A file that cannot be opened silently drops this text; the next write tries again.
    QFile f(sink.File);
    if (f.open(QIODevice::Append))
        f.write(text);
}

} // namespace vantor::platform
