#pragma once
// One file the catalogue names for updating, as plain values. The catalogue keeps its entries in
// its collection; the update layer (a peer of the catalogue) works on these values, so both sides
// share the kinds without knowing each other.
#include <QString>

namespace vantor {

// How the file is hosted. Stored as the catalogue document gives it: a value outside the five
// kinds is kept (an entry of such a kind gets no update tool), hence the fixed underlying type.
enum TupDownKind : int { dkHttp, dkBAIDUNetDisk, dt360NetDisk, dkFtp, dkAlbum };
// When the file is fetched; other values are kept and never fetched.
enum TutDownType : int { dtSystem, dtBackground, dtDownIfNeed };

struct TUpdateEntry {
    QString Url;      // the file, or the share or album page it is scraped from
    QString Code;     // MD5 of the installed file (hexadecimal, any case); empty: not compared
    bool Zip = false; // the download is an archive whose entries are installed
    QString FileName; // the installed file (for an archive: the file the need test looks at)
    QString Path;     // target folder, relative to the home folder ("$..." under the resource folder)
    TupDownKind UPKind = dkHttp;
    TutDownType DownType = dtSystem;
    bool Enable = true;
};

// The launcher's own replacement, as the catalogue names it.
struct TSelfUpdateEntry {
    QString LoginVerURL;
    QString LoginVerFile;
    QString LoginVerMD5;
    TupDownKind LoginVerKind = dkHttp;
    bool LoginVerZip = false;
};

} // namespace vantor
