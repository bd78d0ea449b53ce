/*
 * Finds a version note in a file's leading bytes and turns its key/value description into a
 * TVersionNoteInfo. FindVersionNote scans for the note's name, checks the three 32-bit header
 * words in front of it (name size, description size, type) and hands the bounded description to
 * ParseDescription. A candidate that fails any check is skipped, and the scan resumes one byte
 * after it. ReadVersionNote feeds it the first kVersionNoteScanLimit bytes of a file.
 */
#include "install/versionnote.h"

#include "format/versionnote.h"

#include <QFile>
#include <QtEndian>

namespace vantor {
namespace vn = versionnote;

namespace {
// The key/value list of one description; nullopt unless it is complete and well-formed.
std::optional<TVersionNoteInfo> ParseDescription(QByteArrayView desc)
{
    TVersionNoteInfo info;
    bool haveDescription = false;
    qsizetype pos = 0;
    // Yields the item from pos up to the next NUL and moves pos past that NUL; nullopt when no NUL
    // is left, so an unterminated description is rejected.
    auto next = [&]() -> std::optional<QByteArrayView> {
        const qsizetype end = desc.indexOf('\0', pos);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView item = desc.sliced(pos, end - pos);
        pos = end + 1;
        return item;
    };
    for (;;) {
        const auto key = next();
        if (!key)
            return std::nullopt;
        // A lone NUL ends the list; keys other than the two known ones are skipped, and a repeated
        // key keeps its last value.
        if (key->isEmpty())
            break;
        const auto value = next();
        if (!value)
            return std::nullopt;
        const QString text = QString::fromUtf8(*value);
        if (*key == QByteArrayView(vn::kFileDescriptionKey)) {
            info.FileDescription = text;
            haveDescription = true;
        } else if (*key == QByteArrayView(vn::kFileVersionKey)) {
            info.FileVersion = text;
        }
    }
    for (; pos < desc.size(); ++pos) // padding
        if (desc[pos] != '\0')
            return std::nullopt;
    // FileVersion may be absent and then stays empty; FileDescription must be present.
    if (!haveDescription)
        return std::nullopt;
    return info;
}
} // namespace

std::optional<TVersionNoteInfo> FindVersionNote(QByteArrayView bytes)
{
    const QByteArrayView name(vn::kName, sizeof vn::kName);
    // Starting at 12 keeps start = at - 12 from going negative, because the header sits right
    // before the name.
    qsizetype from = 12;
    for (;;) {
        const qsizetype at = bytes.indexOf(name, from);
        if (at < 0)
            return std::nullopt;
        from = at + 1;
        const qsizetype start = at - 12;
        // The header must be 4-aligned: a match at 30 gives start 18 and is skipped.
        if (start % 4 != 0)
            continue;
        const char *h = bytes.data() + start;
        if (qFromLittleEndian<quint32>(h) != vn::kNameSize || qFromLittleEndian<quint32>(h + 8) != vn::kType)
            continue;
        const quint32 descSize = qFromLittleEndian<quint32>(h + 4);
        // The last test keeps the slice inside bytes even when the note is cut off at the end of
        // the buffer.
        if (descSize == 0 || descSize % 4 != 0 || descSize > quint32(vn::kMaxDescSize) ||
            qsizetype(descSize) > bytes.size() - start - vn::kHeaderSize)
            continue;
        if (auto info = ParseDescription(bytes.sliced(start + vn::kHeaderSize, descSize)))
            return info;
    }
}

std::optional<TVersionNoteInfo> ReadVersionNote(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return FindVersionNote(f.read(kVersionNoteScanLimit));
}

} // namespace vantor
