/*
 * Registry access. On Windows, with no file given, each call goes to systemregistry. Otherwise
 * each call opens the INI file with a fresh QSettings and addresses values as "<root name>/<folded
 * key>/<value key>". Keys and value names are folded to lower case with '/' separators, so
 * differently written registry paths map to one INI entry. Writes sync the file at once and report
 * its status.
 */
#include "platform/registry.h"

#include "platform/paths.h"

#include <QSettings>

#ifdef _WIN32
#include "platform/win/systemregistry.h"
// Forwards the call to the system's registry and returns its result, but only while no file was
// given.
#define SYSTEM_REGISTRY(call)                                                                                          \
    if (file_.isEmpty())                                                                                               \
        return systemregistry::call;
#else
// Outside Windows the macro expands to nothing, so every call uses the INI file.
#define SYSTEM_REGISTRY(call)
#endif

namespace platform {
namespace {
QString RootName(RegistryRoot r)
{
    switch (r) {
    case RegistryRoot::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegistryRoot::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case RegistryRoot::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    // Reached only for a value outside the three roots. The group then starts with '/'.
    return QString();
}

// Registry names are case-insensitive; the file keeps them in lower case so lookups agree.
QString Fold(QString s)
{
    // For example, "\Software\Foo\" becomes "software/foo": backslashes are turned into '/', outer
    // slashes are trimmed and the result is lower-cased.
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s.toLower();
}

QString ValueKey(const QString &name)
{
    // An empty name is the default value. A '/' in a value name becomes '|', so QSettings does not
    // read it as a subgroup. For example, "A\b" becomes "a|b".
    return name.isEmpty() ? QStringLiteral("@default") : Fold(name).replace(QLatin1Char('/'), QLatin1Char('|'));
}
} // namespace

Registry::Registry(RegistryRoot root, QString file)
    : root_(root), file_(std::move(file))
{
#ifndef _WIN32
    // Outside Windows, file_ is always set after construction, so FileName() is empty only for the
    // Windows system registry.
    if (file_.isEmpty())
        file_ = ConfigFolder() + QStringLiteral("registry.ini");
#endif
}

QString Registry::Group(const QString &key) const
{
    // For example, CurrentUser with "Software\Foo" gives "HKEY_CURRENT_USER/software/foo".
    return RootName(root_) + QLatin1Char('/') + Fold(key);
}

bool Registry::KeyExists(const QString &key) const
{
    SYSTEM_REGISTRY(KeyExists(root_, key))
    QSettings s(file_, QSettings::IniFormat);
    s.beginGroup(Group(key));
    // A key exists once it holds a value or a subkey. An empty group counts as missing.
    return !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
}

bool Registry::ValueExists(const QString &key, const QString &name) const
{
    SYSTEM_REGISTRY(ValueExists(root_, key, name))
    QSettings s(file_, QSettings::IniFormat);
    return s.contains(Group(key) + QLatin1Char('/') + ValueKey(name));
}

QString Registry::ReadString(const QString &key, const QString &name) const
{
    SYSTEM_REGISTRY(ReadString(root_, key, name))
    QSettings s(file_, QSettings::IniFormat);
    // A missing entry gives an invalid QVariant, whose string is empty.
    return s.value(Group(key) + QLatin1Char('/') + ValueKey(name)).toString();
}

bool Registry::WriteString(const QString &key, const QString &name, const QString &value)
{
    SYSTEM_REGISTRY(WriteString(root_, key, name, value))
    QSettings s(file_, QSettings::IniFormat);
    s.setValue(Group(key) + QLatin1Char('/') + ValueKey(name), value);
    // sync() writes the change to the file now, and status() then reports whether that write
    // failed.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool Registry::DeleteValue(const QString &key, const QString &name)
{
    SYSTEM_REGISTRY(DeleteValue(root_, key, name))
    QSettings s(file_, QSettings::IniFormat);
    // Removing a value that is absent leaves the file as it was, and the status is still NoError.
    s.remove(Group(key) + QLatin1Char('/') + ValueKey(name));
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace platform
