#pragma once
// Folder handles: file operations relative to an open folder, so that a path that changes under
// us (a folder swapped for a link while an archive is written) cannot lead a write elsewhere.
// Names given to a folder are single names (no separators). No call follows a link: a symbolic
// link (POSIX) or any reparse point (Windows: symbolic links, junctions, mount points) where a
// folder or file is opened is refused.
#include <QString>

#include <cstddef>
#include <cstdint>

namespace platform {

// Why a call failed, where the caller acts on the difference.
enum class TFsFault {
    fsNone,
    fsMissing, // the name does not exist
    fsExists,  // the name exists where it must not
    fsOther,
};

// An owned file descriptor (POSIX) or HANDLE (Windows); -1 is none on both. Move-only; closed
// when it goes or is replaced.
class TSystemHandle {
public:
    TSystemHandle() = default;
    explicit TSystemHandle(std::intptr_t value) : FValue(value) {}
    ~TSystemHandle() { Reset(); }
    TSystemHandle(TSystemHandle &&o) noexcept : FValue(o.Release()) {}
    TSystemHandle &operator=(TSystemHandle &&o) noexcept
    {
        if (this != &o) {
            Reset();
            FValue = o.Release();
        }
        return *this;
    }
    TSystemHandle(const TSystemHandle &) = delete;
    TSystemHandle &operator=(const TSystemHandle &) = delete;

    bool IsOpen() const { return FValue != -1; }
    std::intptr_t Get() const { return FValue; }
    // Hands the handle over; this one holds none afterwards.
    std::intptr_t Release()
    {
        const std::intptr_t value = FValue;
        FValue = -1;
        return value;
    }
    // Closes the handle, if any (each system's half).
    void Reset();

private:
    std::intptr_t FValue = -1;
};

// An open file, written at given offsets. Closed by Close or when it goes.
class TFileHandle {
public:
    TFileHandle() = default;

    bool IsOpen() const;
    // Writes all of `size` bytes at `offset`. False, with the reason, when they could not be.
    bool WriteAt(const char *data, std::size_t size, std::int64_t offset, QString *why);
    // The permission bits (rwx for user, group, others), under the process's umask. Windows
    // files have no such bits: nothing is done there.
    void SetPermissions(unsigned perm);
    // The modification time, in seconds and nanoseconds since 1970-01-01 UTC.
    void SetModified(std::int64_t seconds, long nanoseconds);
    // Closes the file; false, with the reason, when what was written did not reach it.
    bool Close(QString *why);

private:
    friend class TFolderHandle;
    explicit TFileHandle(std::intptr_t h) : FHandle(h) {}
    TSystemHandle FHandle;
};

class TFolderHandle {
public:
    TFolderHandle() = default;

    // The folder at `path` (a link on the way to it is followed: the caller chose the path).
    static TFolderHandle Open(const QString &path, QString *why);

    bool IsOpen() const;
    // A second handle on the same folder.
    TFolderHandle Duplicate(QString *why) const;
    // The subfolder `name`, never through a link. fsMissing when there is nothing of that name;
    // a link or a file where the folder belongs fails with fsOther.
    TFolderHandle OpenFolder(const QString &name, TFsFault *fault, QString *why) const;
    // Makes the subfolder `name`; fsExists when something of that name is already there.
    bool MakeFolder(const QString &name, TFsFault *fault, QString *why) const;
    // Creates the file `name` for writing, only when nothing of that name exists (fsExists
    // otherwise), readable and writable by its owner alone until SetPermissions.
    TFileHandle CreateNew(const QString &name, TFsFault *fault, QString *why) const;
    // Renames the file `from` to `to` within this folder, replacing a file `to`.
    bool Rename(const QString &from, const QString &to, QString *why) const;
    // Removes the file `name`, or the empty folder `name`; a link is removed itself.
    bool RemoveFile(const QString &name) const;
    bool RemoveFolder(const QString &name) const;

private:
    explicit TFolderHandle(std::intptr_t h) : FHandle(h) {}
    TSystemHandle FHandle;
};

// For the life of the object, the calling thread reads and writes multibyte text (file and
// entry names in C libraries) as UTF-8, whatever the process's locale is; other threads are not
// affected. `name` is the locale to use where the system has named locales (POSIX).
class TUtf8ThreadLocale {
public:
    explicit TUtf8ThreadLocale(const char *name = "C.UTF-8");
    ~TUtf8ThreadLocale();
    bool Ok() const { return FOk; }
    TUtf8ThreadLocale(const TUtf8ThreadLocale &) = delete;
    TUtf8ThreadLocale &operator=(const TUtf8ThreadLocale &) = delete;

private:
    bool FOk = false;
    void *FLocale = nullptr;
    void *FPrevious = nullptr;
};

} // namespace platform
