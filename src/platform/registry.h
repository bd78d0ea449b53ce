#pragma once
// The registry. On Windows the system's own; elsewhere (and wherever a file is given, as tests do)
// one INI file that keeps the same root, key and value names, so code written against the
// registry reads the same.
#include <QString>
#include <QVariant>

namespace platform {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

class Registry {
public:
    // file: the backing INI file; empty picks the system's registry on Windows and
    // "<config folder>/registry.ini" elsewhere.
    explicit Registry(RegistryRoot root, QString file = QString());

    bool KeyExists(const QString &key) const;
    bool ValueExists(const QString &key, const QString &name) const;
    // Empty when the key or value is missing. name "" is the key's default value.
    QString ReadString(const QString &key, const QString &name) const;
    // Creates the key when missing. Returns false when the file cannot be written.
    bool WriteString(const QString &key, const QString &name, const QString &value);
    bool DeleteValue(const QString &key, const QString &name);

    // The INI file; empty when this is the system's registry.
    QString FileName() const { return file_; }

private:
    QString Group(const QString &key) const;
    RegistryRoot root_;
    QString file_;
};

} // namespace platform
