#include "launch/gameprocess.h"

#include "platform/process.h"
#include "platform/system.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantor {

TExecutableKind ExecutableKindOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return TExecutableKind::ekUnknown;
    const QByteArray head = f.read(4);
    if (head.startsWith("MZ"))
        return TExecutableKind::ekPE;
    if (head.startsWith("\x7f"
                        "ELF") ||
        head.startsWith("#!"))
        return TExecutableKind::ekNative;
    return TExecutableKind::ekUnknown;
}

QString GameRunner()
{
    const QString chosen = qEnvironmentVariable("VANTOR_GAME_RUNNER");
    if (!chosen.isEmpty()) {
        // The client starts in its own folder: a relative path means the launcher's.
        if (chosen.contains(QLatin1Char('/')))
            return QFileInfo(chosen).absoluteFilePath();
        const QString found = QStandardPaths::findExecutable(chosen);
        // A name not on PATH is kept: the start then fails with the system's "not found".
        return found.isEmpty() ? chosen : found;
    }
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

TGameCommand ComposeGameCommand(const QString &clientFile, const QString &argument, const QString &workingDirectory,
                                TExecutableKind kind, const QString &runner)
{
    TGameCommand c;
    c.workingDirectory = workingDirectory;
    // Windows runs a Windows program itself; elsewhere it goes through the runner when there is one.
    if (!platform::kWindows && kind == TExecutableKind::ekPE && !runner.isEmpty()) {
        c.runner = runner;
        c.program = runner;
        c.arguments = QStringList{clientFile, argument};
    } else {
        c.program = clientFile;
        c.arguments = QStringList{argument};
    }
    return c;
}

int StartGameProcess(const TGameCommand &command, qint64 *pid)
{
    return platform::StartDetachedProcess(command.program, command.arguments, command.workingDirectory, pid);
}

} // namespace vantor
