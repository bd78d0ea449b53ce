#pragma once
// Bookkeeping of the files that the catalogue says are fetched only when needed. The start-up
// flow registers them; nothing fetches them yet, so the states past ftNormal are never reached.
#include <QHash>
#include <QString>

namespace vantor {

enum TFileState { ftNormal, ftDowning, ftDowned };

struct TFileItem {
    QString FileName; // upper case, also the key
    TFileState State = ftNormal;
    QString Url;
    QString Path;     // the catalogue entry's target folder
    bool Zip = false; // the download is a RAR archive
    bool MiniServer = false;
    int DownKind = 0; // the catalogue entry's hosting kind (TupDownKind), kept as given
};

class TFileDownManager {
public:
    // The first registration of a name (compared in upper case) wins; later ones change nothing.
    void AddFile(const QString &FileName, const QString &Url, int DownKind, bool Zip, bool MiniServer,
                 const QString &Path);
    // nullptr when the name is not registered.
    const TFileItem *FindFile(const QString &FileName) const;
    int Count() const { return int(FFiles.size()); }

private:
    QHash<QString, TFileItem> FFiles;
};

} // namespace vantor
