#pragma once
// Helpers shared by the tests.
#include <QByteArray>
#include <QString>

namespace testutil {

// Folder of the build's programs (vantor-pack, vantor-operator-sim, ...).
QString BinDir();
// One of the build's programs by its name ("vantor-pack"), with the system's executable suffix.
QString Program(const QString &name);
// Writes bytes to a file, creating folders; returns false on failure.
bool WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

} // namespace testutil
