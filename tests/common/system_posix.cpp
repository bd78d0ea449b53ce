/*
 * Implements the POSIX helpers. TFileSizeLimit lowers this process's soft file-size limit and
 * ignores SIGXFSZ until it is destroyed. MakeFifo makes a named pipe that only the owner can read
 * and write.
 */
#include "common/testutil.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QFile>

namespace testutil {

TFileSizeLimit::TFileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    saved_ = limit.rlim_cur;
    savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes and the hard limit stays, so no privilege is needed. A value
    // above the hard limit leaves Ok() false.
    limit.rlim_cur = rlim_t(bytes);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

TFileSizeLimit::~TFileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = rlim_t(saved_);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGXFSZ, savedHandler_);
}

bool MakeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace testutil
