/*
 * Holds the catalogue state and loads the two documents into it. The mod info goes to TModinfo;
 * its addresses are copied to the web fields, then the update members are read from the same text.
 * The server list goes to TSrvlist, whose groups are flattened into TServerList. Clear resets what
 * a new mod info or list refills, while the documents, resource folder, client limits and
 * self-update values survive it.
 */
#include "catalogue/serverinfo.h"

#include "base/jsonlenient.h"
#include "base/trace.h"
#include "catalogue/jsonreader.h"
#include "catalogue/tracetext.h"
#include "catalogue/updateentries.h"

#include <utility>

namespace vantor {

TServerInfo::TServerInfo() : FUpdateItems(this), FServerList(this), FSecurityFiles(this) {}

TServerInfo::~TServerInfo() = default;

// These are the same values as the member initialisers, so Clear gives back the display defaults
// of a new object.
void TServerInfo::ResetDisplayDefaults()
{
    FClassicsUI = true;
    FFullScreen = false;
    FVBlank = true;
    FDo3D = true;
    FDisplaySize = ds1024;
}

void TServerInfo::Clear()
{
    FUpdateItems.Clear();
    FServerList.Clear();
    FLoginURL.clear();
    FPayURL.clear();
    FHomeURL.clear();
    FContactURL.clear();
    ResetDisplayDefaults();
    FMiniPwd.clear();
    FMiniURL.clear();
    FEnabledMini = false;
    // AssistantKind is reset along with the mini mode, while ClientType, MaxClient and the other
    // client limits are kept.
    FAssistantKind = 0;
}

void TServerInfo::SetResFolder(const QString &folder)
{
    FResFolder = folder.isEmpty() ? QStringLiteral("VantorResource\\") : folder;
}

TDocumentResult TServerInfo::LoadModInfoFromJSONString(const QString &Source)
{
    // The head of the text is formatted only when tracing is on, which saves the work for large
    // documents.
    if (TraceEnabled())
        Trace(QStringLiteral("ModInfo %1").arg(TraceHead(Source)));
    if (TDocumentResult result = FModinfo.InitModinfo(Source); !result.Ok())
        return result;
    // The mapping is not one to one: login takes the notice address, and pay and home both take
    // the home address.
    FLoginURL = FModinfo.NoticeUrl();
    FPayURL = FModinfo.HomeUrl();
    FHomeURL = FModinfo.HomeUrl();
    FContactURL = FModinfo.HelpUrl();
    // The update members live beside the mod info's own; InitModinfo has accepted the text.
    json::TReader doc(Source);
    // The same text is parsed again by a separate reader, and LoadUpdateEntries stores what it
    // finds into this object.
    LoadUpdateEntries(doc, *this);
    return TDocumentResult::Taken();
}

std::vector<TUpdateEntry> TServerInfo::UpdateEntries() const
{
    std::vector<TUpdateEntry> entries;
    // Capacity is reserved once, then each entry is copied by value in index order.
    entries.reserve(std::size_t(FUpdateItems.Count()));
    for (int i = 0; i < FUpdateItems.Count(); ++i)
        entries.push_back(FUpdateItems.GetItem(i)->Entry());
    return entries;
}

TSelfUpdateEntry TServerInfo::SelfUpdateEntry() const
{
    TSelfUpdateEntry e;
    e.LoginVerURL = FLoginVerURL;
    e.LoginVerFile = FLoginVerFile;
    e.LoginVerMD5 = FLoginVerMD5;
    e.LoginVerKind = FLoginVerKind;
    e.LoginVerZip = FLoginVerZip;
    return e;
}

void TServerInfo::SetSelfUpdateEntry(const TSelfUpdateEntry &entry)
{
    FLoginVerURL = entry.LoginVerURL;
    FLoginVerFile = entry.LoginVerFile;
    FLoginVerMD5 = entry.LoginVerMD5;
    FLoginVerKind = entry.LoginVerKind;
    FLoginVerZip = entry.LoginVerZip;
}

TDocumentResult TServerInfo::LoadServerListFromJSONString(QString Source)
{
    Trace(QStringLiteral("LoadServerListFromString Begin"));
    if (TDocumentResult result = FSrvlist.InitServerLst(std::move(Source)); !result.Ok())
        return result;
    // Groups and their servers are walked in document order, so the flat list keeps group order
    // and each server's place within its group.
    for (int g = 0; g < FSrvlist.Count(); ++g) {
        const TServerGroupItem *group = FSrvlist.GetItem(g);
        for (int s = 0; s < group->Count(); ++s) {
            const TServerItem_JSON *server = group->GetItem(s);
            // The test comes before each add, so the list never grows past kMaxServerEntries, and
            // the return leaves both loops at once.
            if (FServerList.Count() >= kMaxServerEntries) {
                // Lists loaded one after the other without Clear add up.
                Trace(QStringLiteral("LoadServerListFromString [Error] more than %1 servers: the rest is left out")
                          .arg(kMaxServerEntries));
                Trace(QStringLiteral("LoadServerListFromString End"));
                return TDocumentResult::Taken();
            }
            // Port and state use the decimal rule that server ids use: leading blanks and a sign
            // are allowed, and nothing may follow.
            const std::optional<int> port = json::ParseDecimalInt(server->Port());
            const std::optional<int> state = json::ParseDecimalInt(server->State());
            // Only what is no decimal integer is skipped. A port that no TCP socket can take
            // (negative, 0, past 65535) is listed; choosing that server refuses it.
            if (!port || !state) {
                // The trace names the group and server positions and names; for example, 0-3 is
                // the fourth server of the first group.
                Trace(QStringLiteral("[Error] %1-%2 %3-%4").arg(g).arg(s).arg(group->Name(), server->Srvname()));
                continue;
            }
            TServerItem *item = FServerList.Add();
            item->SetGroupName(group->Name());
            item->SetDisplayName(server->Srvname());
            item->SetHost(server->Host());
            item->SetPort(*port);
            item->SetSrvid(server->Srvid());
            item->SetState(*state);
            // Every loaded server gets image index 1, as the built-in local servers do.
            item->SetImageIndex(1);
        }
    }
    Trace(QStringLiteral("LoadServerListFromString End"));
    return TDocumentResult::Taken();
}

} // namespace vantor
