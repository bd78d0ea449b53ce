/*
 * Reads and writes string values in the Windows registry under three roots. Each call opens its
 * own key through a scoped handle that is closed on return, so no handle outlives a call. Key
 * paths may use either slash and may carry leading or trailing separators. Reads give an empty
 * string on any failure or non-string type. Deleting a value that, or whose key, is absent counts
 * as success.
 */
#include "platform/win/systemregistry.h"

#include <windows.h>

#include <vector>

namespace platform::systemregistry {
namespace {
HKEY RootKey(RegistryRoot r)
{
    switch (r) {
    case RegistryRoot::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    }
    // Reached only for a value outside the three enumerators; it falls back to the current user's
    // hive.
    return HKEY_CURRENT_USER;
}

// Keys are written with a leading backslash ("\SOFTWARE\..."); the API wants them relative.
std::wstring SubKey(QString key)
{
    // Example: "/SOFTWARE/App/" becomes "SOFTWARE\App".
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key.toStdWString();
}

// Owns one open registry handle. ok_ records whether opening or creating succeeded, and only then
// is the handle closed.
class Key {
public:
    Key(RegistryRoot root, const QString &key, bool create, REGSAM access = KEY_READ)
    {
        const std::wstring sub = SubKey(key);
        if (create)
            ok_ = ::RegCreateKeyExW(RootKey(root), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE, nullptr, &h_, nullptr) == ERROR_SUCCESS;
        else
            ok_ = ::RegOpenKeyExW(RootKey(root), sub.c_str(), 0, access, &h_) == ERROR_SUCCESS;
    }
    ~Key()
    {
        if (ok_)
            ::RegCloseKey(h_);
    }
    // Copying is forbidden so the handle cannot be closed twice.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    bool ok() const { return ok_; }
    HKEY handle() const { return h_; }

private:
    HKEY h_ = nullptr;
    bool ok_ = false;
};
} // namespace

bool KeyExists(RegistryRoot root, const QString &key)
{
    return Key(root, key, false).ok();
}

bool ValueExists(RegistryRoot root, const QString &key, const QString &name)
{
    Key k(root, key, false);
    const std::wstring n = name.toStdWString();
    // Null type, data and size pointers make the query a pure existence test for the named value.
    return k.ok() && ::RegQueryValueExW(k.handle(), n.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

QString ReadString(RegistryRoot root, const QString &key, const QString &name)
{
    Key k(root, key, false);
    if (!k.ok())
        return QString();
    const std::wstring n = name.toStdWString();
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and only learns the type and the size in bytes.
    if (::RegQueryValueExW(k.handle(), n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return QString();
    // Another process may grow the value between the two calls: ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // One extra wide character leaves room for a terminator; for example, 10 bytes give 5 + 1
        // = 6 characters, offered as 12 bytes.
        std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = DWORD(buf.size() * sizeof(wchar_t));
        const LSTATUS rc =
            ::RegQueryValueExW(k.handle(), n.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buf.data()), &got);
        if (rc == ERROR_MORE_DATA) {
            // On ERROR_MORE_DATA, got holds the size now needed, so the next pass allocates that
            // much.
            size = got;
            continue;
        }
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            return QString();
        // A stored string need not end with its terminator.
        std::size_t chars = got / sizeof(wchar_t);
        // Trailing terminators are stripped, so a stored "abc\0" and "abc" both read as "abc".
        while (chars > 0 && buf[chars - 1] == L'\0')
            --chars;
        return QString::fromWCharArray(buf.data(), int(chars));
    }
    // After four passes that each found the value grown again, the read gives up with an empty
    // string.
    return QString();
}

bool WriteString(RegistryRoot root, const QString &key, const QString &name, const QString &value)
{
    Key k(root, key, true);
    if (!k.ok())
        return false;
    const std::wstring n = name.toStdWString();
    const std::wstring v = value.toStdWString();
    // The byte count includes the terminating null, which REG_SZ values are expected to carry.
    return ::RegSetValueExW(k.handle(), n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(v.c_str()),
                            DWORD((v.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool DeleteValue(RegistryRoot root, const QString &key, const QString &name)
{
    // KEY_SET_VALUE is the only access deleting a value needs.
    Key k(root, key, false, KEY_SET_VALUE);
    if (!k.ok())
        return true; // nothing to delete
    const std::wstring n = name.toStdWString();
    const LSTATUS rc = ::RegDeleteValueW(k.handle(), n.c_str());
    // A value already absent is reported as deleted.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

} // namespace platform::systemregistry
