#include "catalogue/srvlist.h"

#include "base/jsonlenient.h"
#include "base/trace.h"
#include "catalogue/documenterror.h"
#include "catalogue/jsonreader.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace vantor {

TServerItem_JSON::TServerItem_JSON(std::shared_ptr<const TFields> fields) : F(std::move(fields))
{
    if (!F)
        F = std::make_shared<const TFields>();
}

TServerItem_JSON::TServerItem_JSON(QString color, QString host, QString srvid, QString srvname, QString port,
                                   QString beta, QString state, QString urlsuffix, qint64 tag, qint64 mainsrvid)
    : F(std::make_shared<const TFields>(TFields{std::move(color), std::move(host), std::move(srvid), std::move(srvname),
                                                std::move(port), std::move(beta), std::move(state),
                                                std::move(urlsuffix), tag, mainsrvid}))
{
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

void TSrvlist::InitServerLst(const QString &GameList)
{
    Trace(QStringLiteral("InitServerLst Begin"));
    if (GameList.isEmpty())
        return;
    Clear();
    // Read in place: only the values kept below are ever built (a document may be 16 MB).
    const QByteArray utf8 = GameList.toUtf8();
    const json::TReader doc(utf8);
    const json::TSpan root = doc.Root();
    if (!root.IsObject())
        return;

    FresURL = json::Text(doc.ValueOf(root, QLatin1StringView("resURL")));
    FsceneURL = json::Text(doc.ValueOf(root, QLatin1StringView("sceneURL")));
    FgmResURL = json::Text(doc.ValueOf(root, QLatin1StringView("gmResURL")));
    FresVer = json::Text(doc.ValueOf(root, QLatin1StringView("resVer")));
    Frefer = json::Text(doc.ValueOf(root, QLatin1StringView("refer")));
    FsrvRoot = json::Text(doc.ValueOf(root, QLatin1StringView("srvRoot")));

    const json::TSpan groups = doc.Member(root, QLatin1StringView("serverGroup"));
    if (!groups.Valid())
        throw EDocumentError("server list without \"serverGroup\"");
    doc.Elements(groups, [&](json::TSpan g) {
        // Whatever the element is, it makes a group; one that is no object has no values.
        AddItem(std::make_unique<TServerGroupItem>(json::Text(doc.ValueOf(g, QLatin1StringView("name"))),
                                                   json::Int64(doc.ValueOf(g, QLatin1StringView("tag"))),
                                                   json::Int32(doc.ValueOf(g, QLatin1StringView("hide")))));
        return true;
    });

    const json::TSpan custom = doc.Member(root, QLatin1StringView("custom"));
    if (!custom.Valid())
        throw EDocumentError("server list without \"custom\"");
    Fcustom.hideCopyright = json::Int32(doc.ValueOf(custom, QLatin1StringView("hideCopyright")));

    const json::TSpan data = doc.Member(root, QLatin1StringView("serverData"));
    if (!data.IsArray())
        throw EDocumentError("server list without a \"serverData\" array");

    // Every group takes every server of its tag, in document order. The elements are sorted by
    // (tag, position) once, so a list of many groups does not rescan the whole array per group.
    struct Element {
        qint64 tag;
        int position;
        json::TSpan span;
        bool operator<(const Element &o) const { return tag != o.tag ? tag < o.tag : position < o.position; }
    };
    std::vector<Element> byTag;
    int position = 0;
    doc.Elements(data, [&](json::TSpan v) {
        if (v.IsObject()) // anything else is no server entry at all
            byTag.push_back({json::Int64(doc.ValueOf(v, QLatin1StringView("tag"))), position, v});
        ++position;
        return true;
    });
    std::sort(byTag.begin(), byTag.end());

    // The values of an element are read when a group first lists it and shared by every group
    // that lists it again. A hidden element (state 5) is remembered as such.
    struct Read {
        std::shared_ptr<const TServerItem_JSON::TFields> fields;
        bool done = false;
        bool ownAddress = false; // "srvip" given
    };
    std::vector<Read> read(byTag.size());
    // Values that repeat from server to server (ports, states, addresses, colours) are kept once.
    QSet<QString> common;
    auto shared = [&common](const QString &text) {
        if (text.isEmpty())
            return text;
        const auto it = common.constFind(text);
        return it != common.cend() ? *it : *common.insert(text);
    };
    const bool traced = TraceEnabled(); // a line per server is costly to compose for long lists
    for (const std::unique_ptr<TServerGroupItem> &group : FGroup) {
        auto it = std::lower_bound(byTag.begin(), byTag.end(), Element{group->Tag(), -1, {}});
        for (; it != byTag.end() && it->tag == group->Tag(); ++it) {
            Read &r = read[size_t(it - byTag.begin())];
            if (!r.done) {
                r.done = true;
                // One walk over the element's members; a repeated key counts with its last value.
                QJsonValue state, srvip, color, srvid, srvname, port, beta, urlsuffix, mainsrvid;
                struct Want {
                    const char *key;
                    QJsonValue *value;
                };
                const Want wanted[] = {{"state", &state}, {"srvip", &srvip},         {"name_color", &color},
                                       {"srvid", &srvid}, {"srvname", &srvname},     {"port", &port},
                                       {"beta", &beta},   {"urlsuffix", &urlsuffix}, {"mainsrvid", &mainsrvid}};
                doc.Members(it->span, [&](const QString &key, json::TSpan value) {
                    for (const Want &w : wanted)
                        if (key == QLatin1StringView(w.key))
                            *w.value = doc.Value(value);
                    return true;
                });
                if (json::Int64(state) == 5)
                    continue; // hidden by the operator
                auto f = std::make_shared<TServerItem_JSON::TFields>();
                f->mainsrvid = json::Int64(mainsrvid);
                f->host = shared(json::Text(srvip));
                r.ownAddress = !f->host.isEmpty();
                if (!r.ownAddress)
                    f->host = QStringLiteral("s%1-%2").arg(f->mainsrvid).arg(FsrvRoot);
                f->color = shared(json::Text(color));
                f->srvid = json::Text(srvid);
                f->srvname = json::Text(srvname);
                f->port = shared(json::Text(port));
                f->beta = shared(json::Text(beta));
                f->state = shared(json::Text(state));
                f->urlsuffix = shared(json::Text(urlsuffix));
                f->tag = it->tag;
                r.fields = std::move(f);
            }
            if (!r.fields)
                continue; // hidden
            if (FEntries >= kMaxServerEntries) {
                FProblem = QStringLiteral("server list with more than %1 servers in its groups: the rest is left out")
                               .arg(kMaxServerEntries);
                Trace(QStringLiteral("InitServerLst [Error] %1").arg(FProblem));
                Trace(QStringLiteral("InitServerLst End"));
                return;
            }
            if (traced && r.ownAddress)
                Trace(QStringLiteral("InitServerLst child node servip ") + r.fields->host);
            group->AddItem(std::make_unique<TServerItem_JSON>(r.fields));
            ++FEntries;
        }
    }
    Trace(QStringLiteral("InitServerLst End"));
}

} // namespace vantor
