#pragma once
// Writing the identity record and the skin block into a copy of the launcher, and reading them back.
#include "format/exeinfo.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

namespace pack {

// Largest launcher taken: the record's offsets are 32-bit, and no build comes near this.
inline constexpr qint64 kMaxLauncherSize = 1024LL * 1024 * 1024;
// Largest identity file: the template is about 1 KB.
inline constexpr qint64 kMaxIdentityFileSize = 1024 * 1024;

struct PackInput {
    QString launcher; // the launcher to copy
    vantor::TExecutableStructure identity;
    std::optional<QByteArray> skinBlock; // bytes appended as the skin block, when given
    QString out;
};

// Copies the launcher (without any record it already carries), appends the skin block and the
// enciphered record with its trailer. The copy is written to a temporary file in OUT's folder
// that takes OUT's place only once it is complete, with the launcher's permissions; OUT may be
// the launcher itself. Refused, with nothing written: a launcher that is no ELF or PE executable,
// no regular file or larger than kMaxLauncherSize; a packed copy whose stored size disagrees with
// its record or its own headers; an OUT that exists and is no regular file.
bool PackLauncher(const PackInput &in, QString *error);

struct Inspection {
    vantor::TExecutableStructure record;
    qint64 recordOffset = 0;
    quint32 originalSize = 0;
    bool skinInsideFile = false;
};
std::optional<Inspection> InspectLauncher(const QString &path, QString *error);

// Where the launcher as built ends in a launcher file: the whole file for a plain build; for a
// packed copy the stored original size, once it agrees with the record (skin block and record
// follow it directly) and with the executable's own headers. nullopt, with the reason, otherwise.
std::optional<qint64> PlainLauncherSize(const QString &path, QString *error);

// The end of the image an ELF or PE file describes in its own headers (headers, program and
// section tables, the sections' data); nullopt, with the reason, for anything else, including
// ELF files that are not executables (relocatable objects, core files).
std::optional<qint64> ExecutableExtent(QIODevice &file, QString *error);

// The whole of a regular file of at most maxBytes (devices, pipes and folders are refused, and so
// is a file that grows past the bound while it is read). `what` names the input in the reason.
std::optional<QByteArray> ReadInputFile(const QString &path, qint64 maxBytes, const QString &what, QString *error);

// An output may replace a regular file or take a new name, never a device, pipe or folder.
bool CheckOutputPath(const QString &path, QString *error);

} // namespace pack
