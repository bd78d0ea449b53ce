#pragma once
// The server list document: server groups and the servers of each group's tag.
#include <QString>

#include <memory>
#include <vector>

namespace vantor {

class TServerItem_JSON {
public:
    TServerItem_JSON(QString color, QString host, QString srvid, QString srvname, QString port, QString beta,
                     QString state, QString urlsuffix, qint64 tag, qint64 mainsrvid);

    QString Color() const { return FColor; }
    QString Host() const { return Fsrvip; }
    QString Srvid() const { return Fsrvid; }
    QString Srvname() const { return Fsrvname; }
    QString Port() const { return Fport; }
    QString beta() const { return Fbeta; }
    QString State() const { return Fstate; }
    QString urlsuffix() const { return Furlsuffix; }
    qint64 mainsrvid() const { return Fmainsrvid; }
    qint64 Tag() const { return FTag; }
    QString HomePage() const { return FHomePage; }
    void SetHomePage(const QString &v) { FHomePage = v; }
    bool Connected() const { return FConnected; }
    void SetConnected(bool v) { FConnected = v; }

private:
    QString FColor;
    QString Fsrvip;
    QString Fsrvid;
    QString Fsrvname;
    QString Fport;
    QString Fbeta;
    QString Fstate;
    QString Furlsuffix;
    qint64 Fmainsrvid = 0;
    qint64 FTag = 0;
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

class TSrvlist {
public:
    // Parses the document. Empty text changes nothing; text that is not a JSON object leaves no
    // groups. Throws EDocumentError when "serverGroup" or "custom" is missing or "serverData" is
    // missing or not an array; the groups made before the error stay.
    void InitServerLst(const QString &GameList);
    void Clear();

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
};

} // namespace vantor
