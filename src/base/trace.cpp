#include "base/trace.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace vantor {
namespace {
struct Target {
    QMutex lock;
    bool loaded = false;
    bool toStderr = false;
    QString file;
};

Target &target()
{
    // Never destroyed: Qt's threads may still report through the trace while statics are torn down.
    static Target &t = *new Target;
    return t;
}

void LoadLocked(Target &t)
{
    const QByteArray v = qgetenv("VANTOR_TRACE");
    t.toStderr = (v == "stderr");
    t.file = (!v.isEmpty() && !t.toStderr) ? QString::fromLocal8Bit(v) : QString();
    t.loaded = true;
}
} // namespace

void ReloadTraceTarget()
{
    QMutexLocker l(&target().lock);
    LoadLocked(target());
}

bool TraceEnabled()
{
    Target &t = target();
    QMutexLocker l(&t.lock);
    if (!t.loaded)
        LoadLocked(t);
    return t.toStderr || !t.file.isEmpty();
}

QString MaskSecrets(const QString &line)
{
    // key names that carry secrets, in any of the forms the launcher composes
    // Never destroyed: threads may still trace while the process's statics are torn down.
    static const QRegularExpression &kv = *new QRegularExpression(
        QStringLiteral(
            R"re((\b(?:pass(?:word|wd)?|pwd|new_?password|old_?password|code|token|last_?token|key|sign|signkey|secret)\b\s*["']?\s*[=:]\s*["']?)([^"'&,\s}]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = line;
    out.replace(kv, QStringLiteral("\\1***"));
    return out;
}

void Trace(const QString &line)
{
    Target &t = target();
    QMutexLocker l(&t.lock);
    if (!t.loaded)
        LoadLocked(t);
    if (!t.toStderr && t.file.isEmpty())
        return;
    const QByteArray text = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) +
                             MaskSecrets(line) + QLatin1Char('\n'))
                                .toUtf8();
    if (t.toStderr) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return;
    }
    QFile f(t.file);
    if (f.open(QIODevice::Append))
        f.write(text);
}

QString QtMessageTraceLine(QtMsgType type, const char *category, const QString &message)
{
    const char *kind = "debug";
    switch (type) {
    case QtDebugMsg:
        break;
    case QtInfoMsg:
        kind = "info";
        break;
    case QtWarningMsg:
        kind = "warning";
        break;
    case QtCriticalMsg:
        kind = "critical";
        break;
    case QtFatalMsg:
        kind = "fatal";
        break;
    }
    QString line = QStringLiteral("Qt[%1] ").arg(QLatin1StringView(kind));
    if (category && *category && qstrcmp(category, "default") != 0)
        line += QLatin1StringView(category) + QStringLiteral(": ");
    return line + message;
}

namespace {
void QtMessageToTrace(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (TraceEnabled())
        Trace(QtMessageTraceLine(type, context.category, message));
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

void RouteQtMessagesToTrace()
{
    qInstallMessageHandler(QtMessageToTrace);
}

} // namespace vantor
