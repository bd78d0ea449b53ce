#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <climits>
#include <unistd.h>

namespace platform {
namespace {
QString WithSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

QString ExecutablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    return QString::fromLocal8Bit(buf, int(n));
}

QString ExecutableDir()
{
    return WithSlash(QFileInfo(ExecutablePath()).absolutePath());
}

QString TempFolder()
{
    const QString t = QDir::tempPath();
    if (t.isEmpty() || !QFileInfo(t).isDir())
        return QString();
    return WithSlash(QFileInfo(t).canonicalFilePath());
}

QString MakeTempFile(const QString &suffix)
{
    const QString dir = TempFolder();
    if (dir.isEmpty())
        return QString();
    QTemporaryFile f(dir + QStringLiteral("tmpXXXXXX") + suffix);
    f.setAutoRemove(false);
    if (!f.open())
        return QString();
    return f.fileName();
}

QString ConfigFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString dir = base + QStringLiteral("/vantor-launcher");
    QDir().mkpath(dir);
    return WithSlash(dir);
}

} // namespace platform
