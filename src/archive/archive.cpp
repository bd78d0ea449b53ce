#include "archive/archive.h"

#include "base/trace.h"
#include "platform/codepage.h"
#include "platform/folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QFile>
#include <QRandomGenerator>

#include <archive.h>
#include <archive_entry.h>

#include <limits>
#include <memory>

namespace vantor {
namespace {

constexpr size_t kReadBlock = 1 << 20;

// Entry names are converted by libarchive through the locale's character set. The thread reads
// them in a UTF-8 locale for the time of one archive, whatever the process's locale is; other
// threads are not affected.
using platform::TUtf8ThreadLocale;

struct TArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveCloser>;

using platform::TFileHandle;
using platform::TFolderHandle;
using platform::TFsFault;

QString ArchiveError(archive *a)
{
    const char *s = archive_error_string(a);
    return s ? QString::fromUtf8(s) : QStringLiteral("unknown archive error");
}

TArchivePtr OpenReader(const QString &path, TArchiveKind kind, QString *error)
{
    TArchivePtr a(archive_read_new());
    if (!a) {
        *error = QStringLiteral("no archive reader");
        return nullptr;
    }
    if (kind == TArchiveKind::akZip) {
        archive_read_support_format_zip(a.get());
    } else {
        archive_read_support_format_rar(a.get());
        archive_read_support_format_rar5(a.get());
    }
    const QByteArray name = QFile::encodeName(path);
    if (archive_read_open_filename(a.get(), name.constData(), kReadBlock) != ARCHIVE_OK) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, ArchiveError(a.get()));
        return nullptr;
    }
    return a;
}

bool IsUtf8(QByteArrayView bytes)
{
    // Invalid sequences decode to U+FFFD and so do not survive the way back.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The entry's name as text: its bytes as UTF-8 when they are that, else in the ANSI code page.
QString EntryName(archive_entry *e)
{
    if (const char *raw = archive_entry_pathname(e)) {
        const QByteArrayView bytes(raw);
        return IsUtf8(bytes) ? QString::fromUtf8(bytes) : platform::FromAnsi(bytes);
    }
    if (const char *utf8 = archive_entry_pathname_utf8(e))
        return QString::fromUtf8(utf8);
    if (const wchar_t *w = archive_entry_pathname_w(e))
        return QString::fromWCharArray(w);
    return QString();
}

// The folder parts of an entry name below the target folder; false (with the reason) when the
// name would leave it. An empty list is the target folder itself.
bool SafeParts(const QString &name, QStringList *parts, QString *why)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/'))) {
        *why = QStringLiteral("absolute path");
        return false;
    }
    if (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].isLetter()) {
        *why = QStringLiteral("drive path");
        return false;
    }
    parts->clear();
    for (const QString &p : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            *why = QStringLiteral("\"..\" in the path");
            return false;
        }
        if (p.contains(QChar(0))) {
            *why = QStringLiteral("NUL in the path");
            return false;
        }
        parts->append(p);
    }
    return true;
}

// Opens (making it when missing) each folder of `parts` below `root`, never following a link.
// Each folder it makes is appended to `made` (as its parts below `root`) when given.
TFolderHandle OpenFolders(const TFolderHandle &root, const QStringList &parts, QString *error,
                          QList<QStringList> *made = nullptr)
{
    TFolderHandle current = root.Duplicate(error);
    if (!current.IsOpen())
        return TFolderHandle();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        TFsFault fault = TFsFault::fsNone;
        QString why;
        TFolderHandle next = current.OpenFolder(part, &fault, &why);
        if (!next.IsOpen() && fault == TFsFault::fsMissing) {
            if (!current.MakeFolder(part, &fault, &why)) {
                if (fault != TFsFault::fsExists) {
                    *error = QStringLiteral("cannot make folder %1: %2").arg(part, why);
                    return TFolderHandle();
                }
            } else if (made) {
                made->append(parts.mid(0, i + 1));
            }
            next = current.OpenFolder(part, &fault, &why);
        }
        if (!next.IsOpen()) {
            // A link or a file where a folder belongs; nothing is written through it.
            *error = QStringLiteral("cannot enter folder %1: %2").arg(part, why);
            return TFolderHandle();
        }
        current = std::move(next);
    }
    return current;
}

// A fresh temporary file beside `base` in `folder`.
TFileHandle CreateTemporary(const TFolderHandle &folder, const QString &base, QString *tmpName, QString *error)
{
    // Short enough that a long final name still fits NAME_MAX with it.
    QString kept = base.left(200);
    while (QFile::encodeName(kept).size() > 200) {
        kept.chop(1);
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".vtmp-") +
                             QString::number(QRandomGenerator::global()->generate64(), 36) + QLatin1Char('-') + kept;
        TFsFault fault = TFsFault::fsNone;
        QString why;
        TFileHandle file = folder.CreateNew(name, &fault, &why);
        if (file.IsOpen()) {
            *tmpName = name;
            return file;
        }
        if (fault != TFsFault::fsExists) {
            *error = QStringLiteral("cannot create a temporary file: %1").arg(why);
            return TFileHandle();
        }
    }
    *error = QStringLiteral("cannot create a temporary file");
    return TFileHandle();
}

// A file written under a temporary name in its folder, waiting for its final name.
struct TStaged {
    QStringList folder; // below the target folder
    QString tmp;
    QString base;
};

// Extracts the entries of one archive: every file is staged first and takes its final name
// only when the whole archive has been read without fault, so an archive that fails (a lying
// header, a bad checksum, a full disk, a refused entry) installs nothing of itself.
struct TExtractor {
    archive *a;
    const TFolderHandle &root;
    const TExtractHooks &hooks;
    QString *error;
    std::vector<TStaged> staged;
    QList<QStringList> made; // folders made, in order

    bool Stopped() const { return hooks.Stop && hooks.Stop->load(std::memory_order_relaxed); }

    bool File(archive_entry *e, const QString &name, const QStringList &parts)
    {
        TFolderHandle folder = OpenFolders(root, parts.mid(0, parts.size() - 1), error, &made);
        if (!folder.IsOpen())
            return false;
        const QString base = parts.last();
        QString tmp;
        TFileHandle out = CreateTemporary(folder, base, &tmp, error);
        if (!out.IsOpen())
            return false;
        // Closed first: Windows removes no file that is still open.
        auto discard = [&] {
            out = TFileHandle();
            folder.RemoveFile(tmp);
        };

        // The header's size is only a claim: it paces the progress, and the entry must turn out
        // to hold exactly that many bytes.
        const int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
        int lastPercent = -1;
        auto percent = [&](int64_t done) {
            const int p = size > 0 ? int(qMin<int64_t>(100, done * 100 / size)) : 100;
            if (p != lastPercent && hooks.OnFilePercent)
                hooks.OnFilePercent(name, p);
            lastPercent = p;
        };
        percent(0);
        int64_t written = 0;
        for (;;) {
            if (Stopped()) {
                discard();
                *error = QStringLiteral("stopped");
                return false;
            }
            const void *block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(a, &block, &length, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK) {
                // A warning here is a damaged entry (a checksum that does not match, say).
                discard();
                *error = QStringLiteral("%1: %2").arg(name, ArchiveError(a));
                return false;
            }
            if (length == 0)
                continue;
            // Only bytes the data yields are written, one after the other: zip and RAR entries
            // have no holes, so a block further on is a header that lies about the layout.
            if (offset != written) {
                discard();
                *error = QStringLiteral("%1: data at %2 where %3 bytes were written").arg(name).arg(offset).arg(written);
                return false;
            }
            QString why;
            if (!out.WriteAt(static_cast<const char *>(block), length, written, &why)) {
                discard();
                *error = QStringLiteral("cannot write %1: %2").arg(name, why);
                return false;
            }
            written += int64_t(length);
            percent(written);
        }
        if (size >= 0 && written != size) {
            discard();
            *error = QStringLiteral("%1: holds %2 bytes where its header says %3").arg(name).arg(written).arg(size);
            return false;
        }
        out.SetPermissions(unsigned(archive_entry_perm(e)));
        if (archive_entry_mtime_is_set(e))
            out.SetModified(archive_entry_mtime(e), archive_entry_mtime_nsec(e));
        if (QString why; !out.Close(&why)) {
            discard();
            *error = QStringLiteral("cannot write %1: %2").arg(name, why);
            return false;
        }
        // Takes its name once every entry of the archive is written (Commit).
        staged.push_back({parts.mid(0, parts.size() - 1), tmp, base});
        percent(size > 0 ? size : 0);
        return true;
    }

    // Every staged file takes its final name. False at the first that cannot; the rest are
    // discarded then.
    bool Commit()
    {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            const TStaged &s = staged[i];
            TFolderHandle folder = OpenFolders(root, s.folder, error);
            QString why;
            if (!folder.IsOpen() || !folder.Rename(s.tmp, s.base, &why)) {
                if (folder.IsOpen())
                    *error = QStringLiteral("cannot replace %1: %2").arg(s.base, why);
                staged.erase(staged.begin(), staged.begin() + qsizetype(i));
                Discard();
                return false;
            }
        }
        staged.clear();
        return true;
    }

    // Removes the staged files and the folders this extraction made (those left empty).
    void Discard()
    {
        for (const TStaged &s : staged) {
            QString ignored;
            TFolderHandle folder = OpenFolders(root, s.folder, &ignored);
            if (folder.IsOpen())
                folder.RemoveFile(s.tmp);
        }
        staged.clear();
        for (qsizetype i = made.size() - 1; i >= 0; --i) {
            const QStringList &parts = made[i];
            QString ignored;
            TFolderHandle parent = OpenFolders(root, parts.mid(0, parts.size() - 1), &ignored);
            if (parent.IsOpen())
                parent.RemoveFolder(parts.last());
        }
        made.clear();
    }

    bool Entry(archive_entry *e)
    {
        const QString name = EntryName(e);
        QStringList parts;
        QString why;
        if (!SafeParts(name, &parts, &why)) {
            *error = QStringLiteral("refused entry \"%1\": %2").arg(name, why);
            return false;
        }
        if (archive_entry_hardlink(e) || archive_entry_filetype(e) == AE_IFLNK) {
            *error = QStringLiteral("refused entry \"%1\": a link").arg(name);
            return false;
        }
        if (archive_entry_is_encrypted(e)) {
            *error = QStringLiteral("refused entry \"%1\": encrypted").arg(name);
            return false;
        }
        const auto type = archive_entry_filetype(e);
        if (type == AE_IFDIR) {
            TFolderHandle folder = OpenFolders(root, parts, error, &made);
            return folder.IsOpen();
        }
        if (type != AE_IFREG && type != 0) {
            *error = QStringLiteral("refused entry \"%1\": not a file or folder").arg(name);
            return false;
        }
        if (parts.isEmpty()) {
            *error = QStringLiteral("refused entry \"%1\": a file without a name").arg(name);
            return false;
        }
        return File(e, name, parts);
    }
};

} // namespace

bool ListArchive(const QString &path, TArchiveKind kind, QList<TArchiveEntry> *entries, QString *error)
{
    QString dummy;
    QString &why = error ? *error : dummy;
    TUtf8ThreadLocale utf8;
    entries->clear();
    TArchivePtr a = OpenReader(path, kind, &why);
    if (!a)
        return false;
    for (;;) {
        archive_entry *e = nullptr;
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN) {
            why = QStringLiteral("%1: %2").arg(path, ArchiveError(a.get()));
            return false;
        }
        TArchiveEntry entry;
        entry.Name = EntryName(e);
        entry.Folder = archive_entry_filetype(e) == AE_IFDIR;
        entry.Size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
        entries->append(entry);
        if (entries->size() > 1000000) {
            why = QStringLiteral("%1: too many entries").arg(path);
            return false;
        }
    }
}

qint64 DeclaredTotal(const QList<TArchiveEntry> &entries)
{
    qint64 total = 0;
    for (const TArchiveEntry &e : entries)
        if (!e.Folder && e.Size > 0)
            total = e.Size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max()
                                                                         : total + e.Size;
    return total;
}

namespace {
// Before anything is written: the sizes the archive declares must fit the free space of the
// file system that receives them.
bool FitsFreeSpace(const QString &path, TArchiveKind kind, const QString &folder, QString *error)
{
    QList<TArchiveEntry> entries;
    if (!ListArchive(path, kind, &entries, error))
        return false;
    const qint64 declared = DeclaredTotal(entries);
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot() && existing.absolutePath() != existing.absoluteFilePath())
        existing = QFileInfo(existing.absolutePath());
    const QStorageInfo storage(existing.absoluteFilePath());
    const qint64 free = storage.isValid() ? storage.bytesAvailable() : -1;
    if (free >= 0 && declared > free) {
        *error = QStringLiteral("%1 declares %2 bytes, only %3 are free in %4")
                     .arg(path)
                     .arg(declared)
                     .arg(free)
                     .arg(storage.rootPath());
        return false;
    }
    return true;
}
} // namespace

bool ExtractArchive(const QString &path, TArchiveKind kind, const QString &folder, const TExtractHooks &hooks,
                    QString *error)
{
    QString dummy;
    QString &why = error ? *error : dummy;
    TUtf8ThreadLocale utf8;
    if (!FitsFreeSpace(path, kind, folder, &why))
        return false;
    TArchivePtr a = OpenReader(path, kind, &why);
    if (!a)
        return false;
    if (!QDir().mkpath(folder)) {
        why = QStringLiteral("cannot make folder %1").arg(folder);
        return false;
    }
    QString rootWhy;
    const TFolderHandle root = TFolderHandle::Open(folder, &rootWhy);
    if (!root.IsOpen()) {
        why = QStringLiteral("cannot open folder %1: %2").arg(folder, rootWhy);
        return false;
    }
    if (hooks.OnStart)
        hooks.OnStart();
    TExtractor x{a.get(), root, hooks, &why, {}, {}};
    for (;;) {
        archive_entry *e = nullptr;
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            return x.Commit();
        if (r < ARCHIVE_WARN) {
            why = QStringLiteral("%1: %2").arg(path, ArchiveError(a.get()));
            x.Discard();
            return false;
        }
        if (x.Stopped()) {
            why = QStringLiteral("stopped");
            x.Discard();
            return false;
        }
        if (!x.Entry(e)) {
            Trace(QStringLiteral("解压失败 %1 %2").arg(path, why));
            x.Discard();
            return false;
        }
    }
}

bool CheckArchiveLayer(QString *error, const char *utf8Locale)
{
    QString dummy;
    QString &why = error ? *error : dummy;
    TUtf8ThreadLocale utf8(utf8Locale);
    if (!utf8.Ok()) {
        why = QStringLiteral("no locale %1 for UTF-8 entry names").arg(QLatin1StringView(utf8Locale));
        return false;
    }
    TArchivePtr a(archive_read_new());
    if (!a) {
        why = QStringLiteral("no archive reader");
        return false;
    }
    if (archive_read_support_format_zip(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_rar(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_rar5(a.get()) != ARCHIVE_OK) {
        why = QStringLiteral("archive readers missing: %1").arg(ArchiveError(a.get()));
        return false;
    }
    return true;
}

// ---- TZipReader

bool TZipReader::ReadZip(QString *error)
{
    return ListArchive(FZipName, TArchiveKind::akZip, &FEntries, error);
}

bool TZipReader::Unzip(QString *error)
{
    TExtractHooks hooks;
    hooks.OnStart = OnStartUnzip;
    hooks.OnFilePercent = OnFilePercentDone;
    hooks.Stop = Stop;
    return ExtractArchive(FZipName, TArchiveKind::akZip, FDestDir, hooks, error);
}

// ---- TRarReader

bool TRarReader::OpenArchive(const QString &path, QString *error)
{
    QList<TArchiveEntry> entries;
    if (!ListArchive(path, TArchiveKind::akRar, &entries, error))
        return false;
    FPath = path;
    if (OnListFile)
        for (const TArchiveEntry &e : entries)
            OnListFile(e);
    return true;
}

bool TRarReader::ExtractAll(const QString &folder, QString *error)
{
    if (FPath.isEmpty()) {
        if (error)
            *error = QStringLiteral("no archive opened");
        return false;
    }
    TExtractHooks hooks;
    hooks.Stop = Stop;
    return ExtractArchive(FPath, TArchiveKind::akRar, folder, hooks, error);
}

} // namespace vantor
