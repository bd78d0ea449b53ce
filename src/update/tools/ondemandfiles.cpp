/*
 * Keeps a hash of on-demand files keyed by the upper-cased name. AddFile ignores a name already
 * present, and FindFile normalises its argument the same way before looking it up.
 */
#include "update/tools/ondemandfiles.h"

namespace vantor {

void TFileDownManager::AddFile(const QString &FileName, const QString &Url, int DownKind, bool Zip, bool MiniServer,
                               const QString &Path)
{
    const QString key = FileName.toUpper();
    if (FindFile(key))
        return;
    TFileItem item;
    item.FileName = key;
    item.State = ftNormal;
    item.MiniServer = MiniServer;
    item.Url = Url;
    item.Path = Path;
    item.Zip = Zip;
    item.DownKind = DownKind;
    FFiles.insert(key, item);
}

const TFileItem *TFileDownManager::FindFile(const QString &FileName) const
{
    const auto it = FFiles.constFind(FileName.toUpper());
    // The pointer points into the hash, so an AddFile that inserts may invalidate it.
    return it == FFiles.constEnd() ? nullptr : &*it;
}

} // namespace vantor
