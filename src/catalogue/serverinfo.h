#pragma once
// The launcher's catalogue: the two documents, the servers the launcher shows and connects to,
// the display defaults, the client limits, the account-form options and the update entries.
#include "catalogue/displaydefaults.h"
#include "catalogue/modinfo.h"
#include "catalogue/serverlist.h"
#include "catalogue/srvlist.h"

#include <QString>

#include <vector>

namespace vantor {

class TServerInfo {
public:
    TServerInfo();
    ~TServerInfo();
    TServerInfo(const TServerInfo &) = delete;
    TServerInfo &operator=(const TServerInfo &) = delete;

    // Empties the update entries and the server list, clears the four web addresses, puts the
    // display defaults back and switches the mini mode off. Documents, resource folder and limits stay.
    void Clear();

    // Loads the mod info, copies its web addresses and takes its optional update members (the
    // "updates" entries and the self-update values, see catalogue/updateentries.h). A refused
    // document is refused here too, before its addresses and update members are taken.
    TDocumentResult LoadModInfoFromJSONString(const QString &Source);
    // Loads the server list and appends its servers (the list is not cleared here; the caller
    // clears the catalogue first). A server whose port or state is not a decimal integer (leading
    // blanks allowed) is skipped; a port out of the TCP range is kept, for the selection to refuse.
    // A refused document adds no server. The server list never holds more than
    // kMaxServerEntries servers; the rest is left out with a trace line.
    TDocumentResult LoadServerListFromJSONString(QString Source);

    TModinfo &Modinfo() { return FModinfo; }
    const TModinfo &Modinfo() const { return FModinfo; }
    TSrvlist &Srvlist() { return FSrvlist; }
    const TSrvlist &Srvlist() const { return FSrvlist; }
    TServerList &ServerList() { return FServerList; }
    const TServerList &ServerList() const { return FServerList; }
    TUpdateItems &UpdateItems() { return FUpdateItems; }
    const TUpdateItems &UpdateItems() const { return FUpdateItems; }
    TSecurityFiles &SecurityFiles() { return FSecurityFiles; }
    const TSecurityFiles &SecurityFiles() const { return FSecurityFiles; }

    QString LoginURL() const { return FLoginURL; }
    QString PayURL() const { return FPayURL; }
    QString HomeURL() const { return FHomeURL; }
    QString ContactURL() const { return FContactURL; }

    QString ResFolder() const { return FResFolder; }
    void SetResFolder(const QString &folder); // empty -> "VantorResource\"

    // The update entries as values, in collection order, for the update layer.
    std::vector<TUpdateEntry> UpdateEntries() const;

    int FileCount() const { return FUpdateItems.Count(); }
    int SysFileCount() const { return FUpdateItems.CountOf(dtSystem); }
    int BgFileCount() const { return FUpdateItems.CountOf(dtBackground); }
    int DownIfNeedFileCount() const { return FUpdateItems.CountOf(dtDownIfNeed); }

    // display defaults
    bool ClassicsUI() const { return FClassicsUI; }
    void SetClassicsUI(bool v) { FClassicsUI = v; }
    bool FullScreen() const { return FFullScreen; }
    void SetFullScreen(bool v) { FFullScreen = v; }
    bool VBlank() const { return FVBlank; }
    void SetVBlank(bool v) { FVBlank = v; }
    bool Do3D() const { return FDo3D; }
    void SetDo3D(bool v) { FDo3D = v; }
    TDisplaySize DisplaySize() const { return FDisplaySize; }
    void SetDisplaySize(TDisplaySize v) { FDisplaySize = v; }
    TDisplayDefaults DisplayDefaults() const { return {FClassicsUI, FFullScreen, FVBlank, FDo3D, FDisplaySize}; }

    QString MiniURL() const { return FMiniURL; }
    QString MiniPwd() const { return FMiniPwd; }
    bool EnabledMini() const { return FEnabledMini; }
    void SetEnabledMini(bool v) { FEnabledMini = v; }

    // launcher self-update entry
    bool LoginVerZip() const { return FLoginVerZip; }
    void SetLoginVerZip(bool v) { FLoginVerZip = v; }
    QString LoginVerMD5() const { return FLoginVerMD5; }
    void SetLoginVerMD5(const QString &v) { FLoginVerMD5 = v; }
    TupDownKind LoginVerKind() const { return FLoginVerKind; }
    void SetLoginVerKind(TupDownKind v) { FLoginVerKind = v; }
    QString LoginVerURL() const { return FLoginVerURL; }
    void SetLoginVerURL(const QString &v) { FLoginVerURL = v; }
    QString LoginVerFile() const { return FLoginVerFile; }
    void SetLoginVerFile(const QString &v) { FLoginVerFile = v; }
    TSelfUpdateEntry SelfUpdateEntry() const;
    void SetSelfUpdateEntry(const TSelfUpdateEntry &entry);

    // client limits and start-record values
    quint8 ClientType() const { return FClientType; }
    void SetClientType(quint8 v) { FClientType = v; }
    bool AutoClientType() const { return FAutoClientType; }
    void SetAutoClientType(bool v) { FAutoClientType = v; }
    quint8 MaxClient() const { return FMaxClient; }
    void SetMaxClient(quint8 v) { FMaxClient = v; }
    quint8 AssistantKind() const { return FAssistantKind; }
    void SetAssistantKind(quint8 v) { FAssistantKind = v; }
    bool CreateShortCut() const { return FCreateShortCut; }
    void SetCreateShortCut(bool v) { FCreateShortCut = v; }
    QString ClientFileName() const { return FClientFileName; }
    void SetClientFileName(const QString &v) { FClientFileName = v; }

    // Which fields the new-account dialog shows ("Show") and requires ("Req").
    struct TAccountFormOptions {
        bool IDLetterNum = false;
        bool IDFirstLetter = false;
        bool IDShowName = true;
        bool IDNameReq = false;
        bool IDShowBirth = true;
        bool IDBirthReq = false;
        bool IDQSReq = false;
        bool IDShowQS = true;
        bool IDQQReq = false;
        bool IDMailReq = false;
        bool IDShowMobile = true;
        bool IDMobileReq = false;
        bool IDShowID = true;
        bool IDShowQQ = true;
        bool IDIDReq = false;
        bool IDShowMail = true;
    };
    const TAccountFormOptions &AccountForm() const { return FAccountForm; }
    TAccountFormOptions &AccountForm() { return FAccountForm; }

private:
    void ResetDisplayDefaults();

    TUpdateItems FUpdateItems;
    QString FLoginURL;
    QString FPayURL;
    QString FHomeURL;
    QString FContactURL;
    TServerList FServerList;
    QString FResFolder;
    QString FMiniURL;
    QString FMiniPwd;
    bool FClassicsUI = true;
    bool FFullScreen = false;
    bool FVBlank = true;
    bool FDo3D = true;
    TDisplaySize FDisplaySize = ds1024;
    bool FEnabledMini = false;
    bool FLoginVerZip = false;
    QString FLoginVerMD5;
    TupDownKind FLoginVerKind = dkHttp;
    QString FLoginVerURL;
    QString FLoginVerFile;
    quint8 FClientType = 0;
    bool FAutoClientType = true;
    quint8 FMaxClient = 3;
    quint8 FAssistantKind = 0;
    TSecurityFiles FSecurityFiles;
    bool FCreateShortCut = true;
    QString FClientFileName = QStringLiteral("Cindral.exe");
    TAccountFormOptions FAccountForm;
    TModinfo FModinfo;
    TSrvlist FSrvlist;
};

} // namespace vantor
