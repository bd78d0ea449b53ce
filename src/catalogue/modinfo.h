#pragma once
// The mod info document: which game edition a launcher serves, where its server list and its
// client packages are.
#include "catalogue/documentresult.h"

#include <QString>

namespace vantor {

struct TModDateItem {
    QString id;
    QString name;
    QString logo;
    QString srvlist;
    QString operid;
    QString winURL;
    QString noticeURL;
    QString homeURL;
    QString helpURL;
};

class TModinfo {
public:
    TModinfo() = default;

    // Parses Source and fills the fields. Empty or unparsable text (including "null") changes
    // nothing. Refuses an object without a "modData" array; the top-level values read before
    // stay set. Fields are never cleared first: a smaller document only overwrites
    // what it contains, and an empty "modData" keeps ModeItemAray as it was.
    TDocumentResult InitModinfo(const QString &Source);

    QString ServerLstUrl() const { return ModeItemAray.srvlist; }
    void SetServerLstUrl(const QString &url) { ModeItemAray.srvlist = url; }
    QString WinUrl() const { return ModeItemAray.winURL; }
    QString NoticeUrl() const { return ModeItemAray.noticeURL; }
    QString HomeUrl() const { return ModeItemAray.homeURL; }
    QString HelpUrl() const { return ModeItemAray.helpURL; }
    QString Ver() const { return resVer; }

    QString resURL;
    QString resVer;
    QString refer;
    int urlsuffix = 0;
    int currVersion = 0;
    int reviewVersion = 0;
    TModDateItem ModeItemAray;
};

} // namespace vantor
