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

// Makes a named pipe (FIFO) at `path`; false where the system has none in its file system.
bool MakeFifo(const QString &path);

// A disk that fills at `bytes`: while it lives, no regular file of this process grows past that
// size (RLIMIT_FSIZE). A write that crosses it is cut short, as on a full disk, and the next
// fails (EFBIG; the signal that would end the process is ignored meanwhile). Unprivileged and
// undone on destruction.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(qint64 bytes);
    ~TFileSizeLimit();
    bool Ok() const { return ok_; }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    bool ok_ = false;
    unsigned long long saved_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

} // namespace testutil
