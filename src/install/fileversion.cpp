/*
 * Reads a file's description and version strings, trying the PE version resource first and then
 * the version note read by file name. The two getters are thin wrappers that return empty strings
 * when neither source gives anything.
 */
#include "install/fileversion.h"

#include "install/peversion.h"
#include "install/versionnote.h"

#include <QFile>

namespace vantor {

std::optional<TFileVersionInfo> ReadFileVersionInfo(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only files starting with "MZ" are parsed as PE. A PE file without version strings still
    // falls through to the note reader once the file is closed.
    if (f.peek(2) == "MZ") {
        if (const auto strings = ReadPeVersionStrings(f))
            return TFileVersionInfo{strings->value(QStringLiteral("FileDescription")),
                                    strings->value(QStringLiteral("FileVersion"))};
    }
    f.close();
    if (const auto note = ReadVersionNote(FileName))
        return TFileVersionInfo{note->FileDescription, note->FileVersion};
    return std::nullopt;
}

QString GetFileDescription(const QString &FileName)
{
    const auto info = ReadFileVersionInfo(FileName);
    return info ? info->FileDescription : QString();
}

QString GetFileVersionStr(const QString &FileName)
{
    const auto info = ReadFileVersionInfo(FileName);
    return info ? info->FileVersion : QString();
}

} // namespace vantor
