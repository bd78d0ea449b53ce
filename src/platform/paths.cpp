/*
 * Paths shared by all platforms: the executable's folder, uniquely named temporary files in
 * TempFolder(), and the configuration folder. Each result ends in '/'.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace platform {
namespace {
QString WithSlash(QString dir)
{
    // Empty stays empty, so callers can still test for failure. For example, "/a" becomes "/a/".
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

QString ExecutableDir()
{
    return WithSlash(QFileInfo(ExecutablePath()).absolutePath());
}

QString MakeTempFile(const QString &suffix)
{
    const QString dir = TempFolder();
    if (dir.isEmpty())
        return QString();
    // QTemporaryFile replaces the XXXXXX with unique characters when open() creates the file.
    QTemporaryFile f(dir + QStringLiteral("tmpXXXXXX") + suffix);
    // Without this, the file would be deleted when `f` goes out of scope and the returned path
    // would name nothing.
    f.setAutoRemove(false);
    if (!f.open())
        return QString();
    return f.fileName();
}

QString ConfigFolder()
{
    // This falls back to ~/.config when Qt reports no location.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString dir = base + QStringLiteral("/vantor-launcher");
    // The result of mkpath is not checked. The path is returned even when the folder could not be
    // made.
    QDir().mkpath(dir);
    return WithSlash(dir);
}

} // namespace platform
