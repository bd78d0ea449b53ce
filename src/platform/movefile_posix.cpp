/*
 * POSIX replace-move: rename(2), then an fsync of the destination's folder so that the new
 * directory entry reaches the disk.
 */
#include "platform/movefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool MoveFileReplace(const QString &from, const QString &to, QString *error)
{
    // errno is turned into text before any other call can change it.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // If the folder cannot be opened or synced, the move has still happened, so true is returned
    // all the same.
    const int dir = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace platform
