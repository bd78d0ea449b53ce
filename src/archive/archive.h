#pragma once
// Zip and RAR (4 and 5) archives on libarchive: listing, and extraction that never writes outside
// its target folder.
//
// Extraction rules, the same for every archive:
//   - entry names are read as UTF-8; a name that is not valid UTF-8 is read in the ANSI code page
//     (old Windows tools store names that way without saying so);
//   - '/' and '\' both separate folders; a name that is absolute (leading separator or a drive
//     "X:"), that holds a ".." part, or that is a link (symbolic or hard) or a device/fifo refuses
//     the whole archive at that entry: a package that tries any of these is not trusted;
//   - folders are made for nested entries, and no existing symbolic link is ever followed on the
//     way down (each folder is opened with O_NOFOLLOW below the target folder);
//   - the sizes an archive declares are not trusted: before anything is written, their total
//     must fit the free space of the target's file system; each entry writes only the bytes its
//     data yields, and an entry whose real size differs from its header's (or whose checksum
//     does not match) fails the archive;
//   - every file is written to a temporary name beside its final name; only when the whole
//     archive has been read without fault do they all take their final names (replacing
//     existing files). An archive that fails, a full disk included, installs nothing of itself:
//     its temporary files and the folders it made are removed;
//   - the stored permission bits (without set-id and sticky bits, under the umask) and the
//     modification time are kept.
// Readers report errors with a reason and never end the process.
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace vantor {

// Which readers may open a file: the package archives are zip, the update tools' archives RAR.
enum class TArchiveKind { akZip, akRar };

struct TArchiveEntry {
    QString Name; // path inside the archive, as read (see above)
    bool Folder = false;
    qint64 Size = -1; // -1 when the archive does not say
};

struct TExtractHooks {
    std::function<void()> OnStart;
    // Percent written of the current file (0..100), called when it changes.
    std::function<void(const QString &name, int percent)> OnFilePercent;
    // Checked between blocks; when set, the extraction ends (false, "stopped").
    const std::atomic<bool> *Stop = nullptr;
};

// Every entry in archive order. False with the reason when the file cannot be read as `kind`.
bool ListArchive(const QString &path, TArchiveKind kind, QList<TArchiveEntry> *entries, QString *error = nullptr);

// Extracts every entry into `folder` (made when missing). False with the reason at the first
// entry that cannot be written or is refused; nothing of the archive is installed then.
bool ExtractArchive(const QString &path, TArchiveKind kind, const QString &folder, const TExtractHooks &hooks = {},
                    QString *error = nullptr);

// The total of the file sizes the entries declare (saturating).
qint64 DeclaredTotal(const QList<TArchiveEntry> &entries);

// The start-up check that the archive layer works: the zip, RAR and RAR 5 readers are there and
// entry names can be read as UTF-8 (`utf8Locale` names the locale used for that).
bool CheckArchiveLayer(QString *error = nullptr, const char *utf8Locale = "C.UTF-8");

// The zip reader of the package run: directory, names, and unpacking everything into a folder.
class TZipReader {
public:
    void SetZipName(const QString &path) { FZipName = path; }
    QString ZipName() const { return FZipName; }
    // Reads the archive's directory. False when it is not a readable zip.
    bool ReadZip(QString *error = nullptr);
    int Count() const { return int(FEntries.size()); }
    QString Filename(int index) const { return index >= 0 && index < Count() ? FEntries[index].Name : QString(); }
    void SetDestDir(const QString &folder) { FDestDir = folder; }
    // Unpacks every entry, overwriting and recreating stored folders (ExtractArchive).
    bool Unzip(QString *error = nullptr);

    std::function<void()> OnStartUnzip;
    std::function<void(const QString &name, int percent)> OnFilePercentDone;
    const std::atomic<bool> *Stop = nullptr;

private:
    QString FZipName;
    QString FDestDir;
    QList<TArchiveEntry> FEntries;
};

// The RAR reader of the update tools: listing with a callback per entry, extracting everything.
class TRarReader {
public:
    // Called for every entry (files and folders) with its path inside the archive.
    std::function<void(const TArchiveEntry &entry)> OnListFile;
    // Lists the archive. False when it cannot be read.
    bool OpenArchive(const QString &path, QString *error = nullptr);
    // Extracts everything of the opened archive into `folder`.
    bool ExtractAll(const QString &folder, QString *error = nullptr);
    const std::atomic<bool> *Stop = nullptr;

private:
    QString FPath;
};

} // namespace vantor
