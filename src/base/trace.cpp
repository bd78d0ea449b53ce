/*
 * Composes trace lines and hands them to the platform sink. Trace stamps the local time, masks
 * secrets and writes UTF-8. RouteQtMessagesToTrace installs a handler that turns each Qt message
 * into such a line.
 */
#include "base/trace.h"

#include "platform/tracesink.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>

namespace vantor {

void ReloadTraceTarget()
{
    platform::ReloadTraceSink();
}

bool TraceEnabled()
{
    return platform::TraceSinkOpen();
}

QString MaskSecrets(const QString &line)
{
    // key names that carry secrets, in any of the forms the launcher composes
    // Never destroyed: threads may still trace while the process's statics are torn down.
    static const QRegularExpression &kv = *new QRegularExpression(
        QStringLiteral(
            R"re((\b(?:pass(?:word|wd)?|pwd|new_?password|old_?password|code|token|last_?token|key|sign|signkey|secret)\b\s*["']?\s*[=:]\s*["']?)([^"'&,\s}]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // Group 1 keeps the key and separator; group 2 is the value up to a quote, '&', ',', blank or
    // '}'. For example, "token=abc&x=1" gives "token=***&x=1".
    QString out = line;
    out.replace(kv, QStringLiteral("\\1***"));
    return out;
}

void Trace(const QString &line)
{
    // Checked first, so no timestamp or masking is composed while the trace discards.
    if (!platform::TraceSinkOpen())
        return;
    platform::WriteTraceText((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) +
                              MaskSecrets(line) + QLatin1Char('\n'))
                                 .toUtf8());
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
    // A warning in category "qt.net" with message m gives "Qt[warning] qt.net: m"; the category is
    // left out when it is empty or "default".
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
    // Aborts on a fatal message even when nothing was traced.
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

void RouteQtMessagesToTrace()
{
    qInstallMessageHandler(QtMessageToTrace);
}

} // namespace vantor
