/*
 * Locates the build's programs from paths fixed at compile time, and reads and writes whole files.
 */
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testutil {

QString BinDir()
{
    return QStringLiteral(VANTOR_BINARY_DIR_STR) + QStringLiteral("/bin");
}

QString Program(const QString &name)
{
    return BinDir() + QLatin1Char('/') + name + QStringLiteral(VANTOR_EXE_SUFFIX);
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Parent folders are made first. The result is true only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testutil
