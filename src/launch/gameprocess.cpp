/*
 * Decides how the game client's program is started on this system. ExecutableKindOf reads the
 * file's first bytes, and GameRunner with ResolveGameRunner picks a runner for Windows programs
 * from VANTOR_GAME_RUNNER or PATH. ComposeGameCommand combines file, argument and runner into a
 * TGameCommand, which StartGameProcess hands to the platform's detached start. GameStartAdvice
 * later reads the same command back, branching on the runner and runnerMissing fields that
 * composition set.
 */
#include "launch/gameprocess.h"

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantor {

TExecutableKind ExecutableKindOf(const QString &path)
{
    // A file that cannot be opened counts as ekUnknown, the same as one whose head matches neither
    // test.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return TExecutableKind::ekUnknown;
    // read(4) may return fewer bytes; startsWith then just fails, so even a two-byte file "MZ"
    // counts as PE.
    const QByteArray head = f.read(4);
    if (head.startsWith("MZ"))
        return TExecutableKind::ekPE;
    // The literal is split so the hex escape ends at 7f; written whole, the escape would also take
    // in the hex digit E.
    if (head.startsWith("\x7f"
                        "ELF") ||
        head.startsWith("#!"))
        return TExecutableKind::ekNative;
    return TExecutableKind::ekUnknown;
}

QString ResolveGameRunner(const QString &chosen, const QString &launcherDir)
{
    // An empty choice and an absolute path come back untouched.
    if (chosen.isEmpty() || QDir::isAbsolutePath(chosen))
        return chosen;
    // The client starts in its own folder, so a relative path cannot be left to the working
    // folder: it means the launcher's, where an operator ships a runner beside the launcher.
    const QString beside = QDir::cleanPath(QDir(launcherDir).absoluteFilePath(chosen));
    // Any relative path with a slash is taken beside the launcher even when missing there, e.g.
    // "bin/wine" with launcherDir "/opt/v" gives "/opt/v/bin/wine"; a bare name is taken there
    // only when that file exists.
    if (chosen.contains(QLatin1Char('/')) || QFileInfo(beside).isFile())
        return beside;
    const QString found = QStandardPaths::findExecutable(chosen);
    // A bare name found nowhere is returned as given.
    return found.isEmpty() ? chosen : found;
}

QString GameRunner()
{
    const QString chosen = qEnvironmentVariable("VANTOR_GAME_RUNNER");
    // A set variable always wins over the wine search, even when it names nothing that can be
    // found.
    if (!chosen.isEmpty())
        return ResolveGameRunner(chosen, platform::ExecutableDir());
    // Empty when wine is not on PATH.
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
        // The client file becomes the runner's first argument and the start argument its second.
        c.arguments = QStringList{clientFile, argument};
    } else {
        c.program = clientFile;
        c.arguments = QStringList{argument};
        // True only for a PE file on a non-Windows system without a runner; the file is then still
        // started directly, and the system reports the failure.
        c.runnerMissing = !platform::kWindows && kind == TExecutableKind::ekPE;
    }
    return c;
}

int StartGameProcess(const TGameCommand &command, qint64 *pid)
{
    return platform::StartDetachedProcess(command.program, command.arguments, command.workingDirectory, pid);
}

QString GameStartAdvice(const TGameCommand &command, int error)
{
    if (error == 0)
        return QString();
    // runnerMissing is checked before runner because it is the more specific case.
    if (command.runnerMissing) {
        return QStringLiteral("(Windows 游戏程序需要 Wine 才能运行: 请安装 wine, 或用环境变量 VANTOR_GAME_RUNNER "
                              "指定运行程序)");
    }
    if (!command.runner.isEmpty())
        return QStringLiteral("(运行程序 %1 无法启动: 请检查 VANTOR_GAME_RUNNER, 或安装 wine)").arg(command.runner);
    // A failed native start, or one with no runner and no PE mismatch, gets no advice.
    return QString();
}

} // namespace vantor
