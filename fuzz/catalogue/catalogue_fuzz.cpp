// Feeds arbitrary bytes to the catalogue as a mod info and as a server list document. A document
// may be refused (EDocumentError); anything else escaping, or a crash, is a finding. The documents'
// JSON reader must agree with QJsonDocument on every input: both take it or both refuse it, and
// every value it gives is the one QJsonDocument builds.
#include "catalogue/documenterror.h"
#include "catalogue/serverinfo.h"
#include "jsoncompare.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    // The bytes as they come, and as the launcher hands them over (decoded, so valid UTF-8).
    if (!jsoncompare::Difference(bytes).isEmpty() || !jsoncompare::Difference(text.toUtf8()).isEmpty())
        std::abort();

    vantor::TServerInfo info;
    try {
        info.LoadModInfoFromJSONString(text);
    } catch (const vantor::EDocumentError &) {
    }
    try {
        info.LoadServerListFromJSONString(text);
    } catch (const vantor::EDocumentError &) {
    }
    if (info.ServerList().Count() > vantor::kMaxServerEntries || info.Srvlist().EntryCount() > vantor::kMaxServerEntries)
        std::abort();
    return 0;
}
