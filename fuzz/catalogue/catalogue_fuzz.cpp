// Feeds arbitrary bytes to the catalogue as a mod info and as a server list document. A document
// may be refused (a result with its reason); a crash is a finding. The documents' JSON reader is
// compared with QJsonDocument where both accept the input: every value it gives is the one
// QJsonDocument builds; it never takes a text QJsonDocument refuses.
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
    // As the launcher hands a document over: decoded (so valid UTF-16, whatever the bytes were).
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!jsoncompare::Difference(text).isEmpty())
        std::abort();

    vantor::TServerInfo info;
    (void)info.LoadModInfoFromJSONString(text);
    (void)info.LoadServerListFromJSONString(text);
    if (info.ServerList().Count() > vantor::kMaxServerEntries || info.Srvlist().EntryCount() > vantor::kMaxServerEntries)
        std::abort();
    return 0;
}
