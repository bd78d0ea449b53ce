#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr mode_t kPrivateFolder = 0700;

// The folder exists as a directory of ours that no one else may enter; made when missing.
bool EnsurePrivateFolder(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), kPrivateFolder) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 07777) != kPrivateFolder && ::chmod(p.constData(), kPrivateFolder) != 0)
        return false;
    return true;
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

QString TempFolder()
{
    // /tmp is shared by every user of the machine, and the launcher keeps the remembered account
    // there; the user's own cache folder is not. Relative values are to be ignored.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QDir::rootPath())
            return QString();
        cache = home + QStringLiteral("/.cache");
    }
    if (!QDir().mkpath(cache))
        return QString();
    const QString dir = QDir::cleanPath(cache) + QStringLiteral("/vantor-launcher");
    if (!EnsurePrivateFolder(dir))
        return QString();
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

QString LegacyTempFolder()
{
    const QString t = QDir::tempPath();
    if (t.isEmpty() || !QFileInfo(t).isDir())
        return QString();
    const QString canonical = QFileInfo(t).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

bool AdoptLegacyFile(const QString &oldPath, const QString &newPath)
{
    const QByteArray o = QFile::encodeName(oldPath);
    struct stat st {};
    // Only a plain file of ours: in a shared folder anyone may have put a file or link by that name.
    if (::lstat(o.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return false;
    const QByteArray n = QFile::encodeName(newPath);
    struct stat existing {};
    if (::lstat(n.constData(), &existing) == 0)
        return ::unlink(o.constData()) == 0; // the newer file wins; the old one goes
    if (::rename(o.constData(), n.constData()) != 0) {
        if (errno != EXDEV)
            return false;
        // Another file system: copy, and remove the old one only once the copy is whole.
        if (!QFile::copy(oldPath, newPath))
            return false;
        if (QFileInfo(newPath).size() != qint64(st.st_size)) {
            QFile::remove(newPath);
            return false;
        }
        ::unlink(o.constData());
    }
    return ::chmod(n.constData(), 0600) == 0;
}

} // namespace platform
