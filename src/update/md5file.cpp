#include "update/md5file.h"

#include <QFile>

#include <botan/hash.h>
#include <botan/hex.h>

#include <memory>
#include <vector>

namespace vantor {
namespace {
// Large enough that the cost of each read call vanishes against the hashing, small enough to
// stay in the second-level cache of most machines.
constexpr qint64 kChunk = 1 << 20;
} // namespace

QString FileMD5(const QString &path, QString *error)
{
    // Unbuffered: each read goes straight into our chunk, with no copy through Qt's buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    std::unique_ptr<Botan::HashFunction> md5 = Botan::HashFunction::create_or_throw("MD5");
    std::vector<uint8_t> buffer(kChunk);
    for (;;) {
        const qint64 n = file.read(reinterpret_cast<char *>(buffer.data()), kChunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (error)
                *error = file.errorString();
            return QString();
        }
        md5->update(buffer.data(), std::size_t(n));
    }
    return QString::fromStdString(Botan::hex_encode(md5->final(), true));
}

bool SameDigest(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace vantor
