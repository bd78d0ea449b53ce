#include "update/tools/md5file.h"

#include <QFile>
#include <QFileInfo>

#include <nettle/md5.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vantor {
namespace {

// Small enough that a chunk stays in the cache between its read and its hashing.
constexpr qint64 kChunk = 256 * 1024;
// From this size on, a second thread reads the next chunk while this one is hashed: copying out
// of the page cache costs about a tenth of the hashing, and this way it costs no time at all.
constexpr qint64 kReadAheadFrom = 4 * kChunk;

// A chunk buffer, left unfilled; a file smaller than a chunk gets a buffer of its own size (many
// small files are hashed in a row, and a chunk-sized block would be mapped and zeroed afresh for each).
qint64 ChunkFor(qint64 fileSize)
{
    return std::clamp<qint64>(fileSize, 1, kChunk);
}

std::unique_ptr<uint8_t[]> ChunkBuffer(qint64 chunk)
{
    return std::unique_ptr<uint8_t[]>(new uint8_t[size_t(chunk)]);
}

bool HashInTurn(QFile &file, md5_ctx &md5)
{
    const qint64 chunk = ChunkFor(file.size());
    const std::unique_ptr<uint8_t[]> owned = ChunkBuffer(chunk);
    uint8_t *buffer = owned.get();
    for (;;) {
        const qint64 n = file.read(reinterpret_cast<char *>(buffer), chunk);
        if (n <= 0)
            return n == 0;
        md5_update(&md5, std::size_t(n), buffer);
    }
}

// Two buffers passed between a reading thread and the hashing (calling) thread.
bool HashWithReadAhead(QFile &file, md5_ctx &md5)
{
    const std::unique_ptr<uint8_t[]> owned[2] = {ChunkBuffer(kChunk), ChunkBuffer(kChunk)};
    uint8_t *buffers[2] = {owned[0].get(), owned[1].get()};
    qint64 filled[2] = {-1, -1}; // bytes in the buffer; -1: free for the reader
    bool failed = false;
    bool stop = false;
    std::mutex lock;
    std::condition_variable changed;

    std::thread reader([&] {
        for (int i = 0;; i ^= 1) {
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return filled[i] < 0 || stop; });
                if (stop)
                    return;
            }
            const qint64 n = file.read(reinterpret_cast<char *>(buffers[i]), kChunk);
            std::lock_guard<std::mutex> l(lock);
            failed = n < 0;
            filled[i] = n < 0 ? 0 : n;
            changed.notify_all();
            if (n <= 0)
                return;
        }
    });
    for (int i = 0;; i ^= 1) {
        qint64 n;
        {
            std::unique_lock<std::mutex> l(lock);
            changed.wait(l, [&] { return filled[i] >= 0; });
            n = filled[i];
        }
        if (n == 0)
            break;
        md5_update(&md5, std::size_t(n), buffers[i]);
        std::lock_guard<std::mutex> l(lock);
        filled[i] = -1;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> l(lock);
        stop = true;
        changed.notify_all();
    }
    reader.join();
    return !failed;
}

} // namespace

QString FileMD5(const QString &path, QString *error)
{
    // Only a regular file has an end: a device or a pipe could be read for ever (or block the
    // open itself, as a FIFO without a writer does). Checked before the open and again on what
    // was opened, in case the name changed in between.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return QString();
    }
    // Unbuffered: each read goes straight into our chunk, with no copy through Qt's buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    if (file.isSequential()) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return QString();
    }
    md5_ctx md5;
    md5_init(&md5);
    const bool ok = file.size() >= kReadAheadFrom ? HashWithReadAhead(file, md5) : HashInTurn(file, md5);
    if (!ok) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof digest, digest);
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char *>(digest), sizeof digest).toHex().toUpper());
}

bool SameDigest(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace vantor
