#pragma once
// The catalogue's collections: servers, update entries and protected files.
#include "base/updateentry.h"
#include "catalogue/collection.h"

#include <QString>

namespace vantor {

class TServerItem : public TuCollectionItem {
public:
    explicit TServerItem(TuCollection *collection) : TuCollectionItem(collection, -1) {}

    int Port() const { return FPort; }
    void SetPort(int v) { FPort = v; }
    QString Host() const { return FHost; }
    void SetHost(const QString &v) { FHost = v; }
    QString ServerName() const { return FServerName; }
    void SetServerName(const QString &v) { FServerName = v; }
    QString GroupName() const { return FGroupName; }
    void SetGroupName(const QString &v) { FGroupName = v; }
    // Server key; goes into the game start record in the ANSI code page.
    QString Key() const { return FKey; }
    void SetKey(const QString &v) { FKey = v; }
    QString DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString &v) { FDisplayName = v; }
    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    QString Srvid() const { return Fsrvid; }
    void SetSrvid(const QString &v) { Fsrvid = v; }
    // 1 new, 2 smooth, 3 full, 4 maintenance; other values carry no meaning.
    int State() const { return FState; }
    void SetState(int v) { FState = v; }
    QString IP() const { return FIP; }
    void SetIP(const QString &v) { FIP = v; }

    // Suffix shown after the display name in the server tree.
    QString StateText() const;

    // Copies port, host, server name, group name, key, display name and image index.
    void AssignTo(TuCollectionItem &target) const override;

private:
    // The numbers and the flag side by side: a catalogue may hold 200,000 of these.
    int FPort = 0;
    int FState = 0;
    bool FActive = true;
    QString FHost;
    QString FServerName;
    QString FGroupName;
    QString FKey;
    QString FDisplayName;
    QString Fsrvid;
    QString FIP;
};

class TServerList : public TuCollection {
public:
    using TuCollection::TuCollection;
    TServerItem *Add() { return static_cast<TServerItem *>(TuCollection::Add()); }
    // nullptr when index is out of range.
    TServerItem *GetItem(int index) const { return static_cast<TServerItem *>(Items(index)); }

protected:
    std::unique_ptr<TuCollectionItem> NewItem() override { return std::make_unique<TServerItem>(this); }
};

class TUpdateItem : public TuCollectionItem {
public:
    explicit TUpdateItem(TuCollection *collection) : TuCollectionItem(collection) {}

    QString Url() const { return FUrl; }
    void SetUrl(const QString &v) { FUrl = v; }
    QString Code() const { return FCode; } // digest of the file
    void SetCode(const QString &v) { FCode = v; }
    bool Zip() const { return FZip; }
    void SetZip(bool v) { FZip = v; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &v) { FFileName = v; }
    QString Path() const { return FPath; }
    void SetPath(const QString &v) { FPath = v; }
    TupDownKind UPKind() const { return FUPKind; }
    void SetUPKind(TupDownKind v) { FUPKind = v; }
    TutDownType DownType() const { return FDownType; }
    void SetDownType(TutDownType v) { FDownType = v; }

    void AssignTo(TuCollectionItem &target) const override;

    // The entry's values, Enable included, for the update layer.
    TUpdateEntry Entry() const;
    void SetEntry(const TUpdateEntry &entry);

private:
    QString FUrl;
    QString FCode;
    bool FZip = false;
    QString FFileName;
    QString FPath;
    TupDownKind FUPKind = dkHttp;
    TutDownType FDownType = dtSystem;
};

class TUpdateItems : public TuCollection {
public:
    using TuCollection::TuCollection;
    TUpdateItem *Add() { return static_cast<TUpdateItem *>(TuCollection::Add()); }
    TUpdateItem *GetItem(int index) const { return static_cast<TUpdateItem *>(Items(index)); }
    int CountOf(TutDownType type) const;

protected:
    std::unique_ptr<TuCollectionItem> NewItem() override { return std::make_unique<TUpdateItem>(this); }
};

class TSecurityFile : public TuCollectionItem {
public:
    explicit TSecurityFile(TuCollection *collection) : TuCollectionItem(collection) {}
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &v) { FFileName = v; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString &v) { FPassword = v; }

private:
    QString FFileName;
    QString FPassword;
};

class TSecurityFiles : public TuCollection {
public:
    using TuCollection::TuCollection;
    TSecurityFile *Add() { return static_cast<TSecurityFile *>(TuCollection::Add()); }
    TSecurityFile *GetItem(int index) const { return static_cast<TSecurityFile *>(Items(index)); }

protected:
    std::unique_ptr<TuCollectionItem> NewItem() override { return std::make_unique<TSecurityFile>(this); }
};

} // namespace vantor
