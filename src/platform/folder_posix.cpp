/*
 * POSIX half of the folder and file handles. Each TFolderHandle wraps a directory descriptor, and
 * its calls reach names only through the *at system calls relative to that descriptor. O_NOFOLLOW
 * and unlinkat keep a final link from being followed. Failures become a strerror text in `why`
 * and, where asked for, a TFsFault derived from errno. TUtf8ThreadLocale switches the calling
 * thread's LC_CTYPE with newlocale/uselocale and restores it when the object goes.
 */
#include "platform/folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The default argument reads errno at the call site. Callers that make other calls first must
// capture errno before them.
QString Errno(int e = errno)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

void SetWhy(QString *why, int e = errno)
{
    if (why)
        *why = Errno(e);
}

// Only ENOENT and EEXIST get their own fault. ELOOP, ENOTDIR, EACCES and the rest all become
// fsOther.
void SetFault(TFsFault *fault, int e)
{
    if (fault)
        *fault = e == ENOENT ? TFsFault::fsMissing : e == EEXIST ? TFsFault::fsExists : TFsFault::fsOther;
}

// umask can be read only by setting it. The value is set to 022, the old value is put back, and
// the result is cached on first use. Later umask changes are not seen.
mode_t ProcessUmask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

} // namespace

// ---- TSystemHandle

void TSystemHandle::Reset()
{
    // Only non-negative values are descriptors, so -1 (none) is never passed to close.
    if (FValue >= 0)
        ::close(int(FValue));
    FValue = -1;
}

// ---- TFileHandle

bool TFileHandle::IsOpen() const
{
    return FHandle.IsOpen();
}

// pwrite may write fewer bytes than asked. For example, size 10 with n 4 leaves 6 bytes, taken
// from data+4 at offset+4. EINTR retries the same call.
bool TFileHandle::WriteAt(const char *data, std::size_t size, std::int64_t offset, QString *why)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(int(FHandle.Get()), data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetWhy(why);
            return false;
        }
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

// The mask keeps only the rwx bits and then applies the umask. For example, 0777 under umask 022
// gives 0755. The fchmod result is not checked.
void TFileHandle::SetPermissions(unsigned perm)
{
    ::fchmod(int(FHandle.Get()), mode_t(perm) & 0777 & ~ProcessUmask());
}

// UTIME_OMIT leaves the access time as it is. Only the second entry, the modification time, is
// set.
void TFileHandle::SetModified(std::int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanoseconds}};
    ::futimens(int(FHandle.Get()), times);
}

bool TFileHandle::Close(QString *why)
{
    // The descriptor is released before close, so the destructor never closes it a second time,
    // even when close fails. On a handle that is not open, close(-1) fails with EBADF and the call
    // returns false.
    const int fd = int(FHandle.Release());
    if (::close(fd) != 0) {
        SetWhy(why);
        return false;
    }
    return true;
}

// ---- TFolderHandle

TFolderHandle TFolderHandle::Open(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_DIRECTORY makes anything but a folder fail. O_NOFOLLOW is absent here, so a link at `path`
    // is followed. A failed open yields a handle holding -1.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        SetWhy(why);
    return TFolderHandle(fd);
}

bool TFolderHandle::IsOpen() const
{
    return FHandle.IsOpen();
}

TFolderHandle TFolderHandle::Duplicate(QString *why) const
{
    // The new descriptor refers to the same open folder, so both handles resolve names against the
    // same directory.
    const int fd = ::dup(int(FHandle.Get()));
    if (fd < 0)
        SetWhy(why);
    return TFolderHandle(fd);
}

TFolderHandle TFolderHandle::OpenFolder(const QString &name, TFsFault *fault, QString *why) const
{
    const QByteArray b = QFile::encodeName(name);
    // O_NOFOLLOW makes a link as the final name fail with ELOOP. Links in a name with separators
    // would not be checked, which is why names are single components.
    const int fd = ::openat(int(FHandle.Get()), b.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // ELOOP/ENOTDIR: a link or a file where a folder belongs.
        const int e = errno;
        SetFault(fault, e);
        SetWhy(why, e);
    } else if (fault) {
        *fault = TFsFault::fsNone;
    }
    return TFolderHandle(fd);
}

bool TFolderHandle::MakeFolder(const QString &name, TFsFault *fault, QString *why) const
{
    const QByteArray b = QFile::encodeName(name);
    // The 0755 mode is further reduced by the umask.
    if (::mkdirat(int(FHandle.Get()), b.constData(), 0755) != 0) {
        const int e = errno;
        SetFault(fault, e);
        SetWhy(why, e);
        return false;
    }
    if (fault)
        *fault = TFsFault::fsNone;
    return true;
}

TFileHandle TFolderHandle::CreateNew(const QString &name, TFsFault *fault, QString *why) const
{
    const QByteArray b = QFile::encodeName(name);
    // O_CREAT|O_EXCL fails with EEXIST when any entry of that name exists, a dangling link
    // included, so nothing existing is ever opened. The file starts at 0600.
    const int fd = ::openat(int(FHandle.Get()), b.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int e = errno;
        SetFault(fault, e);
        SetWhy(why, e);
    } else if (fault) {
        *fault = TFsFault::fsNone;
    }
    return TFileHandle(fd);
}

bool TFolderHandle::Rename(const QString &from, const QString &to, QString *why) const
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    // renameat replaces an existing `to` in one step. Both names are resolved in this same folder.
    if (::renameat(int(FHandle.Get()), f.constData(), int(FHandle.Get()), t.constData()) != 0) {
        SetWhy(why);
        return false;
    }
    return true;
}

bool TFolderHandle::RemoveFile(const QString &name) const
{
    // With flag 0, unlinkat removes a file or the link itself, and fails on a folder.
    return ::unlinkat(int(FHandle.Get()), QFile::encodeName(name).constData(), 0) == 0;
}

bool TFolderHandle::RemoveFolder(const QString &name) const
{
    // AT_REMOVEDIR removes only an empty folder.
    return ::unlinkat(int(FHandle.Get()), QFile::encodeName(name).constData(), AT_REMOVEDIR) == 0;
}

// ---- TUtf8ThreadLocale

TUtf8ThreadLocale::TUtf8ThreadLocale(const char *name)
{
    // Only the LC_CTYPE category comes from `name`. If the locale is unknown, nothing changes and
    // Ok() stays false.
    const locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr));
    if (l) {
        FLocale = l;
        // uselocale affects the calling thread only and returns the thread's previous locale,
        // which the destructor puts back.
        FPrevious = uselocale(l);
        FOk = true;
    }
}

TUtf8ThreadLocale::~TUtf8ThreadLocale()
{
    if (FOk) {
        // The previous locale is restored before freeing ours, because a locale must not be freed
        // while a thread still uses it.
        uselocale(locale_t(FPrevious));
        freelocale(locale_t(FLocale));
    }
}

} // namespace platform
