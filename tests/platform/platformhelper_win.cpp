// A small program the platform tests start: it reports how it was started, or runs the instance
// test of a later launcher start.
//   args <file>      writes the code page, the working folder and each argument to <file>
//   instance <name>  exit code 3 when another process holds <name>, 0 otherwise
#include "platform/singleinstance.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <windows.h>

#include <cstdlib>
#include <shellapi.h>

int main(int argc, char **argv)
{
    int wargc = 0;
    LPWSTR *wargv = ::CommandLineToArgvW(::GetCommandLineW(), &wargc);
    if (!wargv || wargc < 3)
        return 2;
    const QString mode = QString::fromWCharArray(wargv[1]);
    const QString value = QString::fromWCharArray(wargv[2]);
    if (mode == QLatin1String("instance")) {
        platform::SingleInstance later(value);
        return later.AnotherIsRunning() ? 3 : 0;
    }
    if (mode != QLatin1String("args"))
        return 2;
    QByteArray out = "acp=" + QByteArray::number(uint(::GetACP())) + '\n';
    wchar_t cwd[MAX_PATH + 1] = {};
    ::GetCurrentDirectoryW(MAX_PATH + 1, cwd);
    out += "cwd=" + QString::fromWCharArray(cwd).toUtf8() + '\n';
    for (int i = 0; i < wargc; ++i)
        out += "w=" + QString::fromWCharArray(wargv[i]).toUtf8() + '\n';
    // The bytes a program reading its narrow command line gets, in the system's ANSI code page.
    for (int i = 0; i < argc; ++i)
        out += "a=" + QByteArray(argv[i]).toHex() + '\n';
    QFile f(value + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return 1;
    f.close();
    // Whole or not at all: the test waits for the final name.
    return QFile::rename(value + QStringLiteral(".part"), value) ? 0 : 1;
}
