#include "platform/process.h"

#include <QDir>

#include <windows.h>

#include <vector>

namespace platform {
namespace {
// One argument as the C runtime's command-line splitter reads it back: quoted when it holds
// blanks or quotes, a quote escaped by a backslash, and backslashes before a quote doubled.
QString QuoteArgument(const QString &arg)
{
    if (!arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) &&
        !arg.contains(QLatin1Char('\n')) && !arg.contains(QLatin1Char('\v')) && !arg.contains(QLatin1Char('"')))
        return arg;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

std::vector<wchar_t> Wide(const QString &text)
{
    std::vector<wchar_t> w(std::size_t(text.size()) + 1, L'\0');
    text.toWCharArray(w.data());
    return w;
}

int Start(const QString &program, const QString &commandLine, const QString &workingDirectory, BOOL inherit,
          DWORD flags, const STARTUPINFOW &startup, qint64 *pid)
{
    std::vector<wchar_t> app = Wide(QDir::toNativeSeparators(program));
    std::vector<wchar_t> line = Wide(commandLine); // CreateProcessW may write into it
    const QString folder = QDir::toNativeSeparators(workingDirectory);
    std::vector<wchar_t> dir = Wide(folder);
    STARTUPINFOW si = startup;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(app.data(), line.data(), nullptr, nullptr, inherit, flags, nullptr,
                          folder.isEmpty() ? nullptr : dir.data(), &si, &pi))
        return int(::GetLastError());
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    if (pid)
        *pid = qint64(pi.dwProcessId);
    return 0;
}
} // namespace

int StartDetachedProcess(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                         qint64 *pid)
{
    // The program is named on its own and its path quoted in the command line, so a space in the
    // client folder cannot make the system start another program.
    QString commandLine = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
    for (const QString &a : arguments)
        commandLine += QLatin1Char(' ') + QuoteArgument(a);
    // Only the fill attribute is passed on: no show-window request and no standard handles.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USEFILLATTRIBUTE;
    si.dwFillAttribute = 0x18;
    si.wShowWindow = 5;
    return Start(program, commandLine, workingDirectory, TRUE, 0, si, pid);
}

int RunHiddenScript(const QString &script, const QString &workingDirectory, qint64 *pid)
{
    // The interpreter from the system folder, not whatever COMSPEC or the search path names.
    wchar_t system[MAX_PATH + 1] = {};
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH)
        return int(::GetLastError());
    const QString cmd = QString::fromWCharArray(system, int(n)) + QStringLiteral("\\cmd.exe");
    // cmd.exe drops the outermost pair of quotes after /c; the inner pair keeps a path with
    // blanks in one piece, and the batch file sees it again as %0.
    const QString commandLine =
        QStringLiteral("cmd.exe /c \"\"") + QDir::toNativeSeparators(script) + QStringLiteral("\"\"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    return Start(cmd, commandLine, workingDirectory, FALSE, CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS, si, pid);
}

QString SystemErrorText(int code)
{
    wchar_t *text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, DWORD(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString out = n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("error %1").arg(code);
    if (text)
        ::LocalFree(text);
    return out;
}

} // namespace platform
