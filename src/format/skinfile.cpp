/*
 * Reads the raw skin block out of a launcher file at the offset and size given by its record. The
 * range is checked against the file size before anything is allocated or read, and the block is
 * neither deciphered nor inflated here.
 */
#include "format/skinfile.h"

#include <QFile>

namespace vantor {

std::optional<QByteArray> ReadSkinBlock(const QString &executable, const TExecutableStructure &record, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const qint64 offset = record.nSkinOffset;
    const qint64 size = record.nSkinSize;
    if (size <= 0)
        return fail(QStringLiteral("no skin block"));
    if (offset < 0)
        return fail(QStringLiteral("skin offset %1 is negative").arg(offset));
    QFile file(executable);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(executable, file.errorString()));
    // Comparing size with file.size() - offset, rather than adding offset and size, cannot
    // overflow once offset is known to lie within the file.
    if (offset > file.size() || size > file.size() - offset)
        return fail(
            QStringLiteral("skin block %1+%2 lies outside the file (%3 bytes)").arg(offset).arg(size).arg(file.size()));
    if (!file.seek(offset))
        return fail(QStringLiteral("cannot seek to %1").arg(offset));
    QByteArray block = file.read(size);
    if (block.size() != size)
        return fail(QStringLiteral("short read of the skin block"));
    return block;
}

} // namespace vantor
