#pragma once
// Stand-in for the Windows registry: one INI file in the user's config folder that keeps the
// same root, key and value names, so code written against the registry reads the same here.
#include <QString>
#include <QVariant>

namespace platform {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

class Registry {
public:
    // file: the backing INI file; empty picks "<config folder>/registry.ini".
    explicit Registry(RegistryRoot root, QString file = QString());

    bool KeyExists(const QString &key) const;
    bool ValueExists(const QString &key, const QString &name) const;
    // Empty when the key or value is missing. name "" is the key's default value.
    QString ReadString(const QString &key, const QString &name) const;
    // Creates the key when missing. Returns false when the file cannot be written.
    bool WriteString(const QString &key, const QString &name, const QString &value);
    bool DeleteValue(const QString &key, const QString &name);

    QString FileName() const { return file_; }

private:
    QString Group(const QString &key) const;
    RegistryRoot root_;
    QString file_;
};

} // namespace platform
