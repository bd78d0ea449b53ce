#include "update/updatearchive.h"

namespace vantor {

bool UnpackArchive(const QString &archive, const QString &folder, std::vector<TUnpackedEntry> &entries, QString &error)
{
    // The archive readers are not part of this build yet; until they are, every archive entry of
    // the catalogue fails to install, and says so.
    (void)archive;
    (void)folder;
    entries.clear();
    error = QStringLiteral("no archive reader in this build");
    return false;
}

} // namespace vantor
