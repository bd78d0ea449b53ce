#include "catalogue/srvlist.h"

#include "base/jsonlenient.h"
#include "base/trace.h"
#include "catalogue/jsonreader.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace vantor {
namespace {

// An element of "serverData" that a group lists: its tag and its place in the array.
struct TListed {
    qint64 Tag;
    int Position;
    bool operator<(const TListed &o) const { return Tag != o.Tag ? Tag < o.Tag : Position < o.Position; }
};

// One server entry of a group: the group and which of the listed elements it shows.
struct TEntry {
    TServerGroupItem *Group;
    size_t Listed;
};

// Parse: the elements some group lists (objects whose tag a group has, not hidden by state 5), in
// (tag, position) order. Only the tag and the state are read here: a document of many servers no
// group lists costs no more than its walk.
std::vector<TListed> IndexServers(json::TValue &data, const std::vector<qint64> &groupTags)
{
    std::vector<TListed> listed;
    int position = 0;
    data.Elements([&](json::TValue &element) {
        if (element.IsObject()) { // anything else is no server entry at all
            QJsonValue tag, state;
            const json::TWanted wanted[] = {{QLatin1StringView("tag"), &tag}, {QLatin1StringView("state"), &state}};
            element.Read(wanted);
            const qint64 t = json::Int64(tag);
            if (json::Int64(state) != 5 && std::binary_search(groupTags.begin(), groupTags.end(), t))
                listed.push_back({t, position});
        }
        ++position;
        return true;
    });
    std::sort(listed.begin(), listed.end());
    return listed;
}

// Group: every group takes every listed element of its tag, in document order, until
// kMaxServerEntries entries in all. `cut` tells whether entries were left out.
std::vector<TEntry> PlanEntries(const std::vector<std::unique_ptr<TServerGroupItem>> &groups,
                                const std::vector<TListed> &listed, bool *cut)
{
    std::vector<TEntry> entries;
    *cut = false;
    for (const std::unique_ptr<TServerGroupItem> &group : groups) {
        auto it = std::lower_bound(listed.begin(), listed.end(), TListed{group->Tag(), -1});
        for (; it != listed.end() && it->Tag == group->Tag(); ++it) {
            if (entries.size() >= size_t(kMaxServerEntries)) {
                *cut = true;
                return entries;
            }
            entries.push_back({group.get(), size_t(it - listed.begin())});
        }
    }
    return entries;
}

// Intern: values that repeat from server to server (ports, states, addresses, colours) are kept once.
class TInterner {
public:
    QString operator()(const QString &text)
    {
        if (text.isEmpty())
            return text;
        const auto it = FTexts.constFind(text);
        return it != FTexts.cend() ? *it : *FTexts.insert(text);
    }

private:
    QSet<QString> FTexts;
};

// The values of one listed element, read when the walk reaches it.
struct TRead {
    std::shared_ptr<const TServerItem_JSON::TFields> Fields;
    bool OwnAddress = false; // "srvip" given
};

TRead ReadServer(json::TValue &element, qint64 tag, const QString &srvRoot, TInterner &intern)
{
    QJsonValue srvip, color, srvid, srvname, port, beta, state, urlsuffix, mainsrvid;
    const json::TWanted wanted[] = {
        {QLatin1StringView("srvip"), &srvip},         {QLatin1StringView("name_color"), &color},
        {QLatin1StringView("srvid"), &srvid},         {QLatin1StringView("srvname"), &srvname},
        {QLatin1StringView("port"), &port},           {QLatin1StringView("beta"), &beta},
        {QLatin1StringView("state"), &state},         {QLatin1StringView("urlsuffix"), &urlsuffix},
        {QLatin1StringView("mainsrvid"), &mainsrvid},
    };
    element.Read(wanted);
    auto f = std::make_shared<TServerItem_JSON::TFields>();
    TRead read;
    f->mainsrvid = json::Int64(mainsrvid);
    f->host = intern(json::Text(srvip));
    read.OwnAddress = !f->host.isEmpty();
    if (!read.OwnAddress)
        f->host = QStringLiteral("s%1-%2").arg(f->mainsrvid).arg(srvRoot);
    f->color = intern(json::Text(color));
    f->srvid = json::Text(srvid);
    f->srvname = json::Text(srvname);
    f->port = intern(json::Text(port));
    f->beta = intern(json::Text(beta));
    f->state = intern(json::Text(state));
    f->urlsuffix = intern(json::Text(urlsuffix));
    f->tag = tag;
    read.Fields = std::move(f);
    return read;
}

// Parse, second walk: the values of the elements the entries show, each read once however many
// groups list it, so groups listing the same servers share their values.
std::vector<TRead> ReadListed(json::TValue &data, const std::vector<TListed> &listed,
                              const std::vector<TEntry> &entries, const QString &srvRoot)
{
    std::vector<TRead> reads(listed.size());
    std::vector<std::pair<int, size_t>> wanted; // position, index in `listed`
    std::vector<bool> seen(listed.size());
    for (const TEntry &e : entries)
        if (!seen[e.Listed]) {
            seen[e.Listed] = true;
            wanted.emplace_back(listed[e.Listed].Position, e.Listed);
        }
    std::sort(wanted.begin(), wanted.end());
    TInterner intern;
    auto next = wanted.cbegin();
    int position = 0;
    data.Elements([&](json::TValue &element) {
        if (next == wanted.cend())
            return false;
        if (position++ != next->first)
            return true;
        reads[next->second] = ReadServer(element, listed[next->second].Tag, srvRoot, intern);
        ++next;
        return true;
    });
    return reads;
}

} // namespace

TServerItem_JSON::TServerItem_JSON(std::shared_ptr<const TFields> fields) : FFields(std::move(fields))
{
    if (!FFields)
        FFields = std::make_shared<const TFields>();
}

TServerGroupItem::TServerGroupItem(QString AName, qint64 ATag, int AHide)
    : FName(std::move(AName)), FTag(ATag), FHide(AHide)
{
}

TServerItem_JSON *TServerGroupItem::GetItem(int Index) const
{
    return (Index >= 0 && Index < Count()) ? FserverData[size_t(Index)].get() : nullptr;
}

void TServerGroupItem::AddItem(std::unique_ptr<TServerItem_JSON> server)
{
    FserverData.push_back(std::move(server));
}

TServerGroupItem *TSrvlist::GetItem(int Index) const
{
    return (Index >= 0 && Index < Count()) ? FGroup[size_t(Index)].get() : nullptr;
}

void TSrvlist::AddItem(std::unique_ptr<TServerGroupItem> group)
{
    FGroup.push_back(std::move(group));
}

void TSrvlist::Clear()
{
    FGroup.clear();
    FEntries = 0;
    FProblem.clear();
}

TDocumentResult TSrvlist::InitServerLst(QString GameList)
{
    Trace(QStringLiteral("InitServerLst Begin"));
    if (GameList.isEmpty())
        return TDocumentResult::Taken();
    Clear();
    // Read in place: only the values kept below are ever built (a document may be 16 MB).
    json::TReader doc(std::move(GameList));
    if (!doc.IsObject())
        return TDocumentResult::Taken();

    QJsonValue resURL, sceneURL, gmResURL, resVer, refer, srvRoot, groups, custom, data;
    const json::TWanted wanted[] = {
        {QLatin1StringView("resURL"), &resURL},      {QLatin1StringView("sceneURL"), &sceneURL},
        {QLatin1StringView("gmResURL"), &gmResURL},  {QLatin1StringView("resVer"), &resVer},
        {QLatin1StringView("refer"), &refer},        {QLatin1StringView("srvRoot"), &srvRoot},
        {QLatin1StringView("serverGroup"), &groups}, {QLatin1StringView("custom"), &custom},
        {QLatin1StringView("serverData"), &data},
    };
    doc.ReadRoot(wanted);
    FresURL = json::Text(resURL);
    FsceneURL = json::Text(sceneURL);
    FgmResURL = json::Text(gmResURL);
    FresVer = json::Text(resVer);
    Frefer = json::Text(refer);
    FsrvRoot = json::Text(srvRoot);

    if (groups.isUndefined())
        return TDocumentResult::Refused(QStringLiteral("server list without \"serverGroup\""));
    doc.VisitRoot(QLatin1StringView("serverGroup"), [this](json::TValue &array) {
        array.Elements([this](json::TValue &g) {
            // Whatever the element is, it makes a group; one that is no object has no values.
            QJsonValue name, tag, hide;
            const json::TWanted values[] = {{QLatin1StringView("name"), &name},
                                            {QLatin1StringView("tag"), &tag},
                                            {QLatin1StringView("hide"), &hide}};
            g.Read(values);
            AddItem(std::make_unique<TServerGroupItem>(json::Text(name), json::Int64(tag), json::Int32(hide)));
            return true;
        });
    });

    if (custom.isUndefined())
        return TDocumentResult::Refused(QStringLiteral("server list without \"custom\""));
    doc.VisitRoot(QLatin1StringView("custom"), [this](json::TValue &object) {
        QJsonValue hideCopyright;
        const json::TWanted values[] = {{QLatin1StringView("hideCopyright"), &hideCopyright}};
        object.Read(values);
        Fcustom.hideCopyright = json::Int32(hideCopyright);
    });

    if (!data.isArray())
        return TDocumentResult::Refused(QStringLiteral("server list without a \"serverData\" array"));
    std::vector<qint64> groupTags;
    for (const std::unique_ptr<TServerGroupItem> &group : FGroup)
        groupTags.push_back(group->Tag());
    std::sort(groupTags.begin(), groupTags.end());
    std::vector<TListed> listed;
    doc.VisitRoot(QLatin1StringView("serverData"),
                  [&](json::TValue &array) { listed = IndexServers(array, groupTags); });
    bool cut = false;
    const std::vector<TEntry> entries = PlanEntries(FGroup, listed, &cut);
    std::vector<TRead> reads;
    doc.VisitRoot(QLatin1StringView("serverData"),
                  [&](json::TValue &array) { reads = ReadListed(array, listed, entries, FsrvRoot); });

    const bool traced = TraceEnabled(); // a line per server is costly to compose for long lists
    for (const TEntry &e : entries) {
        const TRead &read = reads[e.Listed];
        if (traced && read.OwnAddress)
            Trace(QStringLiteral("InitServerLst child node servip ") + read.Fields->host);
        e.Group->AddItem(std::make_unique<TServerItem_JSON>(read.Fields));
        ++FEntries;
    }
    if (cut) {
        FProblem = QStringLiteral("server list with more than %1 servers in its groups: the rest is left out")
                       .arg(kMaxServerEntries);
        Trace(QStringLiteral("InitServerLst [Error] %1").arg(FProblem));
    }
    Trace(QStringLiteral("InitServerLst End"));
    return TDocumentResult::Taken();
}

} // namespace vantor
