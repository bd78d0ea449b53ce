// Feeds arbitrary bytes to the readers of what the launcher hands the game client: the first byte
// picks the reader, the rest is its input. A refusal is fine; a crash or a sanitizer report is a
// finding. The start record is also read raw (not deciphered), so the layout checks see every
// byte pattern, not only cipher noise.
#include "install/versionnote.h"
#include "launch/clientenv.h"
#include "launch/startrecord.h"
#include "launch/xxtea.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        (void)vantor::StartRecordFromBytes(input);
        break;
    case 1:
        if (auto plain = vantor::DecodeEnvFile(input)) {
            const QJsonDocument doc = QJsonDocument::fromJson(*plain);
            (void)vantor::CheckClientEnv(doc.object());
        }
        break;
    case 2:
        (void)vantor::XxteaDecrypt(input, QByteArrayView("fuzz key"));
        break;
    default:
        (void)vantor::FindVersionNote(input);
        break;
    }
    return 0;
}
