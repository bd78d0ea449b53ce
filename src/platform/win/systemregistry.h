/*
 * Declares string-only access to the Windows registry under three fixed roots, keyed by path and
 * value name. Reads give an empty string on failure; writes and deletes report success as a bool.
 */
#pragma once
// The Windows registry behind platform::Registry.
#include "platform/registry.h"

namespace platform::systemregistry {

bool KeyExists(RegistryRoot root, const QString &key);
bool ValueExists(RegistryRoot root, const QString &key, const QString &name);
QString ReadString(RegistryRoot root, const QString &key, const QString &name);
bool WriteString(RegistryRoot root, const QString &key, const QString &name, const QString &value);
bool DeleteValue(RegistryRoot root, const QString &key, const QString &name);

} // namespace platform::systemregistry
