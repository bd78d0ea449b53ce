#include "platform/folder.h"

#include "platform/process.h"

#include <QDir>

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

// Win32 has no calls relative to an open folder; the native ones have: NtCreateFile's object
// attributes and the rename information of NtSetInformationFile name a root handle (the rename
// information has the layout of Win32's FILE_RENAME_INFO).
// FILE_OPEN_REPARSE_POINT opens a link itself instead of what it points to, so a reparse point
// found on the way is seen and refused.

namespace platform {
namespace {

constexpr NTSTATUS kNameNotFound = NTSTATUS(0xC0000034L);
constexpr NTSTATUS kPathNotFound = NTSTATUS(0xC000003AL);
constexpr NTSTATUS kNameCollision = NTSTATUS(0xC0000035L);

HANDLE H(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

std::intptr_t I(HANDLE h)
{
    return reinterpret_cast<std::intptr_t>(h);
}

void SetWhy(QString *why, DWORD code)
{
    if (why)
        *why = SystemErrorText(int(code));
}

// A single name: separators would reach past the folder, a colon names a stream of a file.
bool PlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char(':'));
}

// Opens `name` below `root` without following a reparse point. On failure returns
// INVALID_HANDLE_VALUE with the fault and reason set.
HANDLE OpenBelow(HANDLE root, const QString &name, ACCESS_MASK access, ULONG share, ULONG disposition,
                 ULONG options, TFsFault *fault, QString *why)
{
    if (!PlainName(name)) {
        if (fault)
            *fault = TFsFault::fsOther;
        SetWhy(why, ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring w = name.toStdWString();
    UNICODE_STRING us;
    us.Buffer = w.data();
    us.Length = USHORT(w.size() * sizeof(wchar_t));
    us.MaximumLength = us.Length;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    const NTSTATUS s = ::NtCreateFile(&h, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &oa, &io, nullptr,
                                      FILE_ATTRIBUTE_NORMAL, share, disposition,
                                      options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (s < 0) {
        if (fault)
            *fault = s == kNameNotFound || s == kPathNotFound ? TFsFault::fsMissing
                     : s == kNameCollision                    ? TFsFault::fsExists
                                                              : TFsFault::fsOther;
        SetWhy(why, ::RtlNtStatusToDosError(s));
        return INVALID_HANDLE_VALUE;
    }
    // A link (symbolic link, junction, mount point) is never gone through nor written.
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(h);
        if (fault)
            *fault = TFsFault::fsOther;
        SetWhy(why, ERROR_CANT_ACCESS_FILE);
        return INVALID_HANDLE_VALUE;
    }
    if (fault)
        *fault = TFsFault::fsNone;
    return h;
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

bool RemoveBelow(HANDLE root, const QString &name, ULONG kind)
{
    TFsFault fault;
    const HANDLE h = OpenBelow(root, name, DELETE, kShareAll, FILE_OPEN, kind, &fault, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    const bool ok = ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    ::CloseHandle(h);
    return ok;
}

} // namespace

// ---- TSystemHandle

void TSystemHandle::Reset()
{
    if (FValue != -1)
        ::CloseHandle(H(FValue));
    FValue = -1;
}

// ---- TFileHandle

bool TFileHandle::IsOpen() const
{
    return FHandle.IsOpen();
}

bool TFileHandle::WriteAt(const char *data, std::size_t size, std::int64_t offset, QString *why)
{
    while (size > 0) {
        const DWORD chunk = DWORD(size > (1u << 30) ? (1u << 30) : size);
        OVERLAPPED at{};
        at.Offset = DWORD(std::uint64_t(offset) & 0xffffffffu);
        at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
        DWORD n = 0;
        if (!::WriteFile(H(FHandle.Get()), data, chunk, &n, &at)) {
            SetWhy(why, ::GetLastError());
            return false;
        }
        if (n == 0) {
            SetWhy(why, ERROR_DISK_FULL);
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

void TFileHandle::SetPermissions(unsigned)
{
}

void TFileHandle::SetModified(std::int64_t seconds, long nanoseconds)
{
    // FILETIME counts 100 ns from 1601-01-01; zero fields are left as they are.
    constexpr std::int64_t kFrom1601 = 116444736000000000LL;
    FILE_BASIC_INFO basic{};
    basic.LastWriteTime.QuadPart = seconds * 10000000LL + nanoseconds / 100 + kFrom1601;
    if (basic.LastWriteTime.QuadPart <= 0)
        return;
    ::SetFileInformationByHandle(H(FHandle.Get()), FileBasicInfo, &basic, sizeof basic);
}

bool TFileHandle::Close(QString *why)
{
    const HANDLE h = H(FHandle.Release());
    if (!::CloseHandle(h)) {
        SetWhy(why, ::GetLastError());
        return false;
    }
    return true;
}

// ---- TFolderHandle

TFolderHandle TFolderHandle::Open(const QString &path, QString *why)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    // The long form: no MAX_PATH limit on the folder's own path.
    if (native.size() >= 2 && native[1] == QLatin1Char(':'))
        native.prepend(QStringLiteral("\\\\?\\"));
    const std::wstring w = native.toStdWString();
    const HANDLE h = ::CreateFileW(w.c_str(), kFolderAccess | SYNCHRONIZE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetWhy(why, ::GetLastError());
        return TFolderHandle();
    }
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        SetWhy(why, ERROR_DIRECTORY);
        return TFolderHandle();
    }
    return TFolderHandle(I(h));
}

bool TFolderHandle::IsOpen() const
{
    return FHandle.IsOpen();
}

TFolderHandle TFolderHandle::Duplicate(QString *why) const
{
    HANDLE out = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), H(FHandle.Get()), ::GetCurrentProcess(), &out, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        SetWhy(why, ::GetLastError());
        return TFolderHandle();
    }
    return TFolderHandle(I(out));
}

TFolderHandle TFolderHandle::OpenFolder(const QString &name, TFsFault *fault, QString *why) const
{
    const HANDLE h = OpenBelow(H(FHandle.Get()), name, kFolderAccess, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, fault, why);
    return h == INVALID_HANDLE_VALUE ? TFolderHandle() : TFolderHandle(I(h));
}

bool TFolderHandle::MakeFolder(const QString &name, TFsFault *fault, QString *why) const
{
    const HANDLE h = OpenBelow(H(FHandle.Get()), name, FILE_LIST_DIRECTORY, kShareAll, FILE_CREATE, FILE_DIRECTORY_FILE, fault, why);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

TFileHandle TFolderHandle::CreateNew(const QString &name, TFsFault *fault, QString *why) const
{
    const HANDLE h = OpenBelow(H(FHandle.Get()), name, FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, FILE_CREATE,
                               FILE_NON_DIRECTORY_FILE, fault, why);
    return h == INVALID_HANDLE_VALUE ? TFileHandle() : TFileHandle(I(h));
}

bool TFolderHandle::Rename(const QString &from, const QString &to, QString *why) const
{
    if (!PlainName(to)) {
        SetWhy(why, ERROR_INVALID_NAME);
        return false;
    }
    const HANDLE h = OpenBelow(H(FHandle.Get()), from, DELETE, kShareAll, FILE_OPEN, FILE_NON_DIRECTORY_FILE, nullptr, why);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring w = to.toStdWString();
    const std::size_t bytes = w.size() * sizeof(wchar_t);
    std::vector<unsigned char> buf(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t), 0);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buf.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = H(FHandle.Get());
    info->FileNameLength = DWORD(bytes);
    std::memcpy(info->FileName, w.data(), bytes);
    // The native call: SetFileInformationByHandle reads the new name as a path of its own (Wine
    // resolves it against the working folder), not relative to RootDirectory.
    IO_STATUS_BLOCK io{};
    const NTSTATUS s = ::NtSetInformationFile(h, &io, info, ULONG(buf.size()), FileRenameInformation);
    if (s < 0)
        SetWhy(why, ::RtlNtStatusToDosError(s));
    ::CloseHandle(h);
    return s >= 0;
}

bool TFolderHandle::RemoveFile(const QString &name) const
{
    return RemoveBelow(H(FHandle.Get()), name, FILE_NON_DIRECTORY_FILE);
}

bool TFolderHandle::RemoveFolder(const QString &name) const
{
    return RemoveBelow(H(FHandle.Get()), name, FILE_DIRECTORY_FILE);
}

// ---- TUtf8ThreadLocale
// There is no named locale to switch to: libarchive on Windows converts names through the code
// pages itself and offers them as UTF-16 besides. The name is still checked, so that a locale
// this system does not know fails here as it does on POSIX.

TUtf8ThreadLocale::TUtf8ThreadLocale(const char *name)
{
    const QString full = QString::fromLatin1(name ? name : "");
    const qsizetype dot = full.indexOf(QLatin1Char('.'));
    QString language = full.left(dot);
    const QString charset = dot < 0 ? QString() : full.mid(dot + 1);
    const bool utf8 = charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
                      charset.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
    language.replace(QLatin1Char('_'), QLatin1Char('-'));
    FOk = utf8 && (language == QLatin1String("C") ||
                   ::LocaleNameToLCID(reinterpret_cast<const wchar_t *>(language.utf16()), 0) != 0);
}

TUtf8ThreadLocale::~TUtf8ThreadLocale() = default;

} // namespace platform
