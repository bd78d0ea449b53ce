/*
 * Replaces files through QSaveFile so a target changes only once its new content is complete:
 * WriteFileWhole and CopyFileWhole open a temporary file beside the target, pass every chunk
 * through WriteChecked, and end in Finish, which flushes, compares the on-disk size with the
 * expected count and only then commits. Any failure cancels the temporary file, leaving the target
 * as it was, and puts the reason in the optional error string.
 */
#include "platform/wholefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

namespace platform {
namespace {

constexpr qint64 kCopyBlock = 1 << 20;

bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A short count without an error is what a full disk gives part-way through a write: Qt's file
// engine reports the bytes that made it and no error, so the count is what tells.
bool WriteChecked(QSaveFile &out, const char *data, qint64 size, QString *error)
{
    const qint64 n = out.write(data, size);
    if (n == size)
        return true;
    const QString why = out.error() != QFileDevice::NoError ? out.errorString()
                                                            : QStringLiteral("short write (%1 of %2 bytes)").arg(n).arg(size);
    out.cancelWriting();
    return Fail(error, QStringLiteral("cannot write %1: %2").arg(out.fileName(), why));
}

// The buffered tail is written here rather than in commit(), whose flush failure would not
// stop the rename; then the file on disk must hold exactly `expected` bytes. commit() syncs the
// file before it takes the target's name.
bool Finish(QSaveFile &out, qint64 expected, QString *error)
{
    if (!out.flush()) {
        const QString why = out.errorString();
        out.cancelWriting();
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(out.fileName(), why));
    }
    if (out.size() != expected) {
        const qint64 size = out.size();
        out.cancelWriting();
        return Fail(error, QStringLiteral("cannot write %1: %2 of %3 bytes written")
                               .arg(out.fileName())
                               .arg(size)
                               .arg(expected));
    }
    if (!out.commit())
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    return true;
}

} // namespace

bool WriteFileWhole(const QString &target, QByteArrayView bytes, QString *error)
{
    QSaveFile out(target);
    // With the direct-write fallback off, a folder where no temporary file can be made fails the
    // open instead of writing the target in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    // An empty view writes nothing; Finish then commits a zero-byte file.
    if (!bytes.isEmpty() && !WriteChecked(out, bytes.data(), bytes.size(), error))
        return false;
    return Finish(out, bytes.size(), error);
}

bool CopyFileWhole(const QString &source, const QString &target, const TCopyCheck &check, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    // A sequential device gives no fixed size, so the byte count checked after the loop could not
    // hold.
    if (in.isSequential())
        return Fail(error, QStringLiteral("cannot copy %1: not a regular file").arg(source));
    const qint64 size = in.size();
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    QCryptographicHash md5(QCryptographicHash::Md5);
    // The buffer is the source's size capped at 1 MiB and at least one byte: a 300-byte file gets
    // 300 bytes, an empty one still gets a usable block.
    QByteArray block(int(qMin(kCopyBlock, qMax<qint64>(size, 1))), Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            const QString why = in.errorString();
            out.cancelWriting();
            return Fail(error, QStringLiteral("cannot read %1: %2").arg(source, why));
        }
        if (n == 0)
            break;
        if (!WriteChecked(out, block.constData(), n, error))
            return false;
        if (!check.Md5.isEmpty())
            md5.addData(QByteArrayView(block.constData(), n));
        copied += n;
    }
    // A source that changed while being read fails here, e.g. 1000 bytes at open but 1200 read
    // before end of file.
    if (copied != size) {
        out.cancelWriting();
        return Fail(error, QStringLiteral("cannot copy %1: %2 bytes read, it had %3").arg(source).arg(copied).arg(size));
    }
    if (!check.Md5.isEmpty()) {
        const QString digest = QString::fromLatin1(md5.result().toHex());
        // Case-insensitive, so an expected digest in capitals matches the lowercase hex Qt
        // produces.
        if (digest.compare(check.Md5, Qt::CaseInsensitive) != 0) {
            out.cancelWriting();
            return Fail(error, QStringLiteral("cannot copy %1: its MD5 %2 is not %3").arg(source, digest.toUpper(), check.Md5));
        }
    }
    if (check.KeepPermissions)
        out.setPermissions(in.permissions());
    // The expected size is the one taken at open, the same the loop was held to.
    return Finish(out, size, error);
}

} // namespace platform
