#pragma once
// Reads the version note of our own programs (format/versionnote.h) from any file.
#include <QByteArray>
#include <QString>

#include <optional>

namespace vantor {

struct TVersionNoteInfo {
    QString FileDescription;
    QString FileVersion;
};

// Notes sit right after the program headers; a note further in than this is not looked for.
inline constexpr qint64 kVersionNoteScanLimit = 1 << 20;

// The first well-formed note in `bytes`; nullopt when there is none.
std::optional<TVersionNoteInfo> FindVersionNote(QByteArrayView bytes);
// The same for the first kVersionNoteScanLimit bytes of a file; nullopt when it cannot be read or
// has no note.
std::optional<TVersionNoteInfo> ReadVersionNote(const QString &path);

} // namespace vantor
