// libFuzzer target for the identity record as the launcher and vantor-pack meet it: the input is a
// launcher file (trailer search, record, skin block at the record's offsets, the executable's own
// headers and the stored size the packer cuts at), or, when it starts with '{', the identity JSON
// vantor-pack reads. A refusal is fine; a crash, a sanitizer report or a broken promise is a finding.
#include "format/binaryformat.h"
#include "format/exeinfo.h"
#include "format/packer.h"
#include "format/skinblock.h"
#include "identityjson.h"

#include <QBuffer>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void FuzzLauncherFile(const QByteArray &bytes)
{
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);

    QString why;
    if (const auto extent = pack::ExecutableExtent(file, &why))
        Require(*extent >= 0);
    else
        Require(!why.isEmpty());

    (void)vantor::ComputeTrailerDistance(file);
    vantor::RecordLocation where;
    const auto record = vantor::ReadRecordFrom(file, &why, &where);
    if (!record) {
        Require(!why.isEmpty());
        return;
    }
    Require(where.recordOffset >= 0 && where.recordOffset + vantor::kRecordFileSize <= bytes.size());
    // A record reads back to the same bytes when its texts fit (they may not: bytes from anywhere).
    try {
        (void)vantor::RecordToBytes(*record);
    } catch (const std::length_error &) {
    }
    // The skin block where the record says, as the launcher opens it (bounded inflation, bounded tree).
    const qint64 offset = record->nSkinOffset, size = record->nSkinSize;
    if (size > 0 && offset >= 0 && offset <= bytes.size() && size <= bytes.size() - offset) {
        if (const auto stream = vantor::skin::OpenSkinBlock(QByteArrayView(bytes).sliced(offset, size), &why)) {
            Require(stream->size() <= vantor::skin::kMaxSkinStreamSize);
            (void)vantor::skin::ReadBinary(*stream);
        }
    }
}

void FuzzIdentityJson(const QByteArray &json)
{
    QString why;
    const auto record = pack::RecordFromJson(json, &why);
    if (!record) {
        Require(!why.isEmpty());
        return;
    }
    // What the JSON reader accepts fits the record, and comes back the same.
    const QByteArray bytes = vantor::RecordToBytes(*record);
    Require(vantor::RecordFromBytes(bytes) == *record);
    Require(pack::RecordFromJson(QJsonDocument(pack::RecordToJson(*record)).toJson(), &why) == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.startsWith('{'))
        FuzzIdentityJson(input);
    else
        FuzzLauncherFile(input);
    return 0;
}
