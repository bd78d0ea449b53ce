#include "format/packer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace pack {

std::optional<QByteArray> PlainLauncherBytes(const QString &path, QString *error)
{
    QFile f(path);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("%1: no such file").arg(path);
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    // Re-packing a packed copy: cut it back to the build it was made from.
    vantor::RecordLocation where;
    if (vantor::ReadRecordFile(path, nullptr, &where, false) && where.originalSize > 0 &&
        qint64(where.originalSize) <= where.recordOffset)
        bytes.truncate(where.originalSize);
    return bytes;
}

bool PackLauncher(const PackInput &in, QString *error)
{
    auto plain = PlainLauncherBytes(in.launcher, error);
    if (!plain)
        return false;
    vantor::TExecutableStructure record = in.identity;
    QByteArray out = *plain;
    if (in.skinBlock) {
        if (out.size() + in.skinBlock->size() > std::numeric_limits<qint32>::max()) {
            if (error)
                *error = QStringLiteral("launcher and skin together exceed 2 GiB");
            return false;
        }
        record.nSkinOffset = qint32(out.size());
        record.nSkinSize = qint32(in.skinBlock->size());
        out += *in.skinBlock;
    } else {
        // The copy carries no skin block (one it had was cut off with its record).
        record.nSkinOffset = 0;
        record.nSkinSize = 0;
    }
    try {
        out += vantor::BuildRecordTail(record, quint32(plain->size()));
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    QSaveFile f(in.out);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(in.out, f.errorString());
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(in.out, f.errorString());
        return false;
    }
    QFile::setPermissions(in.out, QFileInfo(in.launcher).permissions());
    return true;
}

std::optional<Inspection> InspectLauncher(const QString &path, QString *error)
{
    vantor::RecordLocation where;
    auto rec = vantor::ReadRecordFile(path, error, &where, false);
    if (!rec)
        return std::nullopt;
    Inspection r;
    r.record = *rec;
    r.recordOffset = where.recordOffset;
    r.originalSize = where.originalSize;
    r.skinInsideFile = rec->nSkinSize > 0 && rec->nSkinOffset >= 0 &&
                       qint64(rec->nSkinOffset) + rec->nSkinSize <= QFileInfo(path).size();
    return r;
}

} // namespace pack
