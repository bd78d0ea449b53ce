// Feeds arbitrary bytes to the catalogue as a mod info and as a server list document. A document
// may be refused (EDocumentError); anything else escaping, or a crash, is a finding.
#include "catalogue/documenterror.h"
#include "catalogue/serverinfo.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    vantor::TServerInfo info;
    try {
        info.LoadModInfoFromJSONString(text);
    } catch (const vantor::EDocumentError &) {
    }
    try {
        info.LoadServerListFromJSONString(text);
    } catch (const vantor::EDocumentError &) {
    }
    return 0;
}
