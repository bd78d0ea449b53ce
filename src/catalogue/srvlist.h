#pragma once
// The server list document: server groups and the servers of each group's tag.
#include "catalogue/documentresult.h"

#include <QString>

#include <memory>
#include <vector>

namespace vantor {

// One server of one group. Every group that lists the same "serverData" element holds its own
// item, but the document's values are read once per element and shared between those items, so a
// document where many groups list the same servers does not copy every value per group.
class TServerItem_JSON {
public:
    // The document's values of one "serverData" element.
    struct TFields {
        QString color;
        QString host; // "srvip", or the default address
        QString srvid;
        QString srvname;
        QString port;
        QString beta;
        QString state;
        QString urlsuffix;
        qint64 tag = 0;
        qint64 mainsrvid = 0;
    };

    explicit TServerItem_JSON(std::shared_ptr<const TFields> fields);

    QString Color() const { return FFields->color; }
    QString Host() const { return FFields->host; }
    QString Srvid() const { return FFields->srvid; }
    QString Srvname() const { return FFields->srvname; }
    QString Port() const { return FFields->port; }
    QString beta() const { return FFields->beta; }
    QString State() const { return FFields->state; }
    QString urlsuffix() const { return FFields->urlsuffix; }
    qint64 mainsrvid() const { return FFields->mainsrvid; }
    qint64 Tag() const { return FFields->tag; }
    QString HomePage() const { return FHomePage; }
    void SetHomePage(const QString &v) { FHomePage = v; }
    bool Connected() const { return FConnected; }
    void SetConnected(bool v) { FConnected = v; }

private:
    std::shared_ptr<const TFields> FFields;
    bool FConnected = false;
    QString FHomePage;
};

class TServerGroupItem {
public:
    TServerGroupItem(QString AName, qint64 ATag, int AHide);

    QString Name() const { return FName; }
    qint64 Tag() const { return FTag; }
    int Hide() const { return FHide; }
    int Count() const { return int(FserverData.size()); }
    // nullptr when Index is out of range.
    TServerItem_JSON *GetItem(int Index) const;
    void AddItem(std::unique_ptr<TServerItem_JSON> server);

private:
    QString FName;
    qint64 FTag = 0;
    int FHide = 0;
    std::vector<std::unique_ptr<TServerItem_JSON>> FserverData;
};

struct TcustomRec {
    int hideCopyright = 0;
};

// Servers listed in all groups together, at most. Each group lists every server of its tag, so a
// small document of many groups sharing one tag would make groups x servers entries; the entries
// past this bound are left out (the catalogue and the tree above it count the same way).
inline constexpr int kMaxServerEntries = 200000;

class TSrvlist {
public:
    // Parses the document. Empty text changes nothing; text that is not a JSON object leaves no
    // groups. Refuses the document when "serverGroup" or "custom" is missing or "serverData" is
    // missing or not an array; the groups made before stay. Past kMaxServerEntries servers in all
    // groups the rest is left out, with a document error traced and kept in Problem(); the
    // document is taken otherwise.
    TDocumentResult InitServerLst(QString GameList);
    void Clear();

    // Servers in all groups.
    int EntryCount() const { return FEntries; }
    // What the last InitServerLst left out and why; empty when it took everything.
    QString Problem() const { return FProblem; }

    int Count() const { return int(FGroup.size()); }
    // nullptr when Index is out of range.
    TServerGroupItem *GetItem(int Index) const;
    void AddItem(std::unique_ptr<TServerGroupItem> group);

    QString resURL() const { return FresURL; }
    QString sceneURL() const { return FsceneURL; }
    QString gmResURL() const { return FgmResURL; }
    QString resVer() const { return FresVer; }
    QString refer() const { return Frefer; }
    QString srvRoot() const { return FsrvRoot; }
    TcustomRec custom() const { return Fcustom; }

private:
    QString FresURL;
    QString FsceneURL;
    QString FgmResURL;
    QString FresVer;
    QString Frefer;
    QString FsrvRoot;
    std::vector<std::unique_ptr<TServerGroupItem>> FGroup;
    TcustomRec Fcustom;
    int FEntries = 0;
    QString FProblem;
};

} // namespace vantor
