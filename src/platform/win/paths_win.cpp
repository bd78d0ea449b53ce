/*
 * Finds the running executable's path and the user's temporary folder, both returned with forward
 * slashes. The temporary folder is expanded to long names, created when absent and given a
 * trailing slash. An empty string means failure. On Windows the legacy-folder pair does nothing:
 * it names no folder and adopts no file.
 */
#include "platform/paths.h"

#include <QDir>

#include <windows.h>

#include <vector>

namespace platform {

QString ExecutablePath()
{
    // The buffer grows until the whole path fits: long paths exceed MAX_PATH.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        // Zero means the call failed outright, not that the path is empty.
        if (n == 0)
            return QString();
        // A truncated path fills the buffer exactly, so n equal to the size means it did not fit;
        // for example, a 300-character path gives 260 on the first pass and fits after one
        // doubling.
        if (n < buf.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(buf.data(), int(n)));
        // 32768 wide characters is the longest path Windows allows, so a path still truncated at
        // that size is given up on.
        if (buf.size() >= 32768)
            return QString();
        buf.resize(buf.size() * 2);
    }
}

QString TempFolder()
{
    wchar_t shortForm[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, shortForm);
    // A result above MAX_PATH is the size the path would need, not a length, so the buffer was too
    // small.
    if (n == 0 || n > MAX_PATH)
        return QString();
    // GetTempPathW may hand out 8.3 names (C:\Users\ABCDEF~1\...); scripts and traces get the long form.
    std::vector<wchar_t> longForm(32768);
    const DWORD m = ::GetLongPathNameW(shortForm, longForm.data(), DWORD(longForm.size()));
    // Falls back to the short form when expansion fails or does not fit.
    QString dir = (m > 0 && m < longForm.size()) ? QString::fromWCharArray(longForm.data(), int(m))
                                                : QString::fromWCharArray(shortForm, int(n));
    dir = QDir::fromNativeSeparators(dir);
    if (!QDir(dir).exists() && !QDir().mkpath(dir))
        return QString();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString LegacyTempFolder()
{
    return QString();
}

bool AdoptLegacyFile(const QString &, const QString &)
{
    return false;
}

} // namespace platform
