// Feeds arbitrary bytes to the reader of PE version information (game files the launcher looks
// at in the client folder): the first byte picks the whole-file reader or the version resource
// parser alone, the rest is its input. A refusal is fine; a crash or a sanitizer report is a
// finding.
#include "install/peversion.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        QBuffer file;
        file.setData(input);
        file.open(QIODevice::ReadOnly);
        (void)vantor::ReadPeVersionStrings(file);
    } else {
        (void)vantor::ParseVersionResource(input);
    }
    return 0;
}
