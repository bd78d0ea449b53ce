/*
 * Runs the start button's sequence against the app state. It checks the server selection, the
 * client file and the client limit, in that order. It then builds the record values, writes the
 * client environment, encodes the record into the start argument and starts the client through the
 * gameprocess functions. A failing step returns its TGameStartResult at once, so each later step
 * runs only after every earlier one passed. The only change this makes to the state is the cleared
 * UserId once the environment is written.
 */
#include "launch/gamestart.h"

#include "base/trace.h"
#include "launch/clientenv.h"

#include <QFileInfo>

namespace vantor {

TStartGameInfo BuildStartGameInfo(const TAppState &state, const TStartCatalogue &catalogue)
{
    TStartGameInfo info;
    info.SelectedServerName = state.Server.SelectedServerName;
    info.SelectedServerAddress = state.Server.SelectedServerAddress;
    info.SelectedServerKey = state.Server.SelectedServerKey;
    // Stored with a trailing backslash, e.g. "res" becomes "res\".
    info.ResFolder = StartRecordResFolder(catalogue.ResFolder);
    info.SelectedServerPort = state.Server.SelectedServerPort;
    info.DispFullScreen = state.Display.DispFullScreen;
    info.DispVBlank = state.Display.DispVBlank;
    info.Disp3D = state.Display.Disp3D;
    info.EnabledMini = catalogue.EnabledMini;
    info.DispWidth = state.Display.DispWidth;
    info.DispHeight = state.Display.DispHeight;
    info.DispNewUI = state.Display.DispNewUI;
    info.ClientType = catalogue.ClientType;
    info.AutoClientType = catalogue.AutoClientType;
    info.AssistantKind = catalogue.AssistantKind;
    return info;
}

QString GameCommandLine(const QString &clientFile, const QString &argument)
{
    return clientFile + QLatin1Char(' ') + argument;
}

TGameStartResult StartGameClient(TAppState &state, const TExecutableStructure &record, const TStartCatalogue &catalogue,
                                 int runningClients)
{
    TGameStartResult r;
    // A server id of 0 is taken as no selection.
    if (state.Server.SelectedServerId == 0) {
        r.Outcome = TGameStartResult::gsNoServer;
        r.Message = QStringLiteral("请先选择游戏区！");
        r.MessageBox = true;
        return r;
    }

    const QString clientFile = ClientFilePath(state.ClientPath, QLatin1String(kGameClientFile));
    Trace(QStringLiteral("开始启动游戏 ") + clientFile);
    // Checked before the client limit, so a missing file is reported even when the limit is also
    // reached.
    if (!QFileInfo(clientFile).isFile()) {
        r.Outcome = TGameStartResult::gsNoClientFile;
        r.Message = QStringLiteral("客户端文件“%1”不存在，无法启动游戏").arg(QLatin1String(kGameClientFile));
        return r;
    }

    // E.g. MaxClient 3 with 3 clients running refuses; a MaxClient of 0 or less refuses every
    // start.
    if (runningClients >= catalogue.MaxClient) {
        r.Outcome = TGameStartResult::gsTooManyClients;
        r.Message = QStringLiteral("不可打开更多的客户端！");
        r.MessageBox = true;
        return r;
    }

    // Built before the environment is written, so the record holds the login-time state, not
    // anything changed by WriteClientEnv.
    const TStartGameInfo info = BuildStartGameInfo(state, catalogue);

    QString envError;
    // Only ewFailed stops the start; any other result of WriteClientEnv lets it go on.
    if (WriteClientEnv(state, record, &envError) == TEnvWrite::ewFailed) {
        // The client would read the previous player's values: start nothing.
        r.Outcome = TGameStartResult::gsEnvFailed;
        r.Message = QStringLiteral("无法写入游戏环境文件：") + envError;
        r.MessageBox = true;
        return r;
    }

    // Cleared before the process start, so a failed start also requires a new login.
    state.Login.UserId.clear();

    const QString argument = EncodeStartArgument(info);
    // The argument carries the server key, and its passphrase is in every launcher: keep it out of
    // the trace.
    Trace(QStringLiteral("sCommandLine ") + GameCommandLine(clientFile, QStringLiteral("***")));

    // Looked up on every start, so a change to VANTOR_GAME_RUNNER or PATH takes effect at the next
    // start.
    const QString runner = GameRunner();
    // The client runs with ClientPath as its working folder; the kind comes from the file's own
    // first bytes.
    r.Command = ComposeGameCommand(clientFile, argument, state.ClientPath, ExecutableKindOf(clientFile), runner);
    if (!r.Command.runner.isEmpty())
        Trace(QStringLiteral("游戏运行器 ") + r.Command.runner);

    qint64 pid = 0;
    const int error = StartGameProcess(r.Command, &pid);
    if (error != 0) {
        r.Outcome = TGameStartResult::gsStartFailed;
        r.SystemError = error;
        r.Message = QStringLiteral("游戏启动失败.Error:") + QString::number(error);
        // The advice is appended after one space to the number-bearing message.
        if (const QString advice = GameStartAdvice(r.Command, error); !advice.isEmpty())
            r.Message += QLatin1Char(' ') + advice;
        return r;
    }
    r.Outcome = TGameStartResult::gsStarted;
    r.ProcessId = pid;
    return r;
}

} // namespace vantor
