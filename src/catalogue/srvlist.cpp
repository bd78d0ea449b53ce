#include "catalogue/srvlist.h"

#include "base/jsonlenient.h"
#include "base/trace.h"
#include "catalogue/documenterror.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantor {

TServerItem_JSON::TServerItem_JSON(QString color, QString host, QString srvid, QString srvname, QString port,
                                   QString beta, QString state, QString urlsuffix, qint64 tag, qint64 mainsrvid)
    : FColor(std::move(color)), Fsrvip(std::move(host)), Fsrvid(std::move(srvid)), Fsrvname(std::move(srvname)),
      Fport(std::move(port)), Fbeta(std::move(beta)), Fstate(std::move(state)), Furlsuffix(std::move(urlsuffix)),
      Fmainsrvid(mainsrvid), FTag(tag)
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
}

void TSrvlist::InitServerLst(const QString &GameList)
{
    Trace(QStringLiteral("InitServerLst Begin"));
    if (GameList.isEmpty())
        return;
    Clear();
    const QJsonDocument doc = QJsonDocument::fromJson(GameList.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject root = doc.object();

    FresURL = json::TextOf(root, QLatin1StringView("resURL"));
    FsceneURL = json::TextOf(root, QLatin1StringView("sceneURL"));
    FgmResURL = json::TextOf(root, QLatin1StringView("gmResURL"));
    FresVer = json::TextOf(root, QLatin1StringView("resVer"));
    Frefer = json::TextOf(root, QLatin1StringView("refer"));
    FsrvRoot = json::TextOf(root, QLatin1StringView("srvRoot"));

    if (!root.contains(QLatin1StringView("serverGroup")))
        throw EDocumentError("server list without \"serverGroup\"");
    const QJsonValue groups = root.value(QLatin1StringView("serverGroup"));
    if (groups.isArray()) {
        for (const QJsonValue &g : groups.toArray()) {
            const QJsonObject o = g.toObject();
            AddItem(std::make_unique<TServerGroupItem>(json::TextOf(o, QLatin1StringView("name")),
                                                       json::Int64Of(o, QLatin1StringView("tag")),
                                                       json::Int32Of(o, QLatin1StringView("hide"))));
        }
    }

    if (!root.contains(QLatin1StringView("custom")))
        throw EDocumentError("server list without \"custom\"");
    Fcustom.hideCopyright =
        json::Int32Of(root.value(QLatin1StringView("custom")).toObject(), QLatin1StringView("hideCopyright"));

    const QJsonValue data = root.value(QLatin1StringView("serverData"));
    if (!data.isArray())
        throw EDocumentError("server list without a \"serverData\" array");
    const QJsonArray servers = data.toArray();

    // Every group takes every server of its tag, in document order. The elements are indexed by
    // tag once, so a list of many groups does not rescan the whole array per group.
    QHash<qint64, QList<QJsonObject>> byTag;
    for (const QJsonValue &v : servers) {
        if (!v.isObject())
            continue; // not a server entry at all
        const QJsonObject o = v.toObject();
        byTag[json::Int64Of(o, QLatin1StringView("tag"))].append(o);
    }

    const bool traced = TraceEnabled(); // a line per server is costly to compose for long lists
    for (const std::unique_ptr<TServerGroupItem> &group : FGroup) {
        const auto it = byTag.constFind(group->Tag());
        if (it == byTag.constEnd())
            continue;
        for (const QJsonObject &o : *it) {
            const qint64 mainsrvid = json::Int64Of(o, QLatin1StringView("mainsrvid"));
            QString address = QStringLiteral("s%1-%2").arg(mainsrvid).arg(FsrvRoot);
            if (json::Int64Of(o, QLatin1StringView("state")) == 5)
                continue; // hidden by the operator
            const QString srvip = json::TextOf(o, QLatin1StringView("srvip"));
            if (!srvip.isEmpty()) {
                address = srvip;
                if (traced)
                    Trace(QStringLiteral("InitServerLst child node servip ") + address);
            }
            group->AddItem(std::make_unique<TServerItem_JSON>(
                json::TextOf(o, QLatin1StringView("name_color")), address, json::TextOf(o, QLatin1StringView("srvid")),
                json::TextOf(o, QLatin1StringView("srvname")), json::TextOf(o, QLatin1StringView("port")),
                json::TextOf(o, QLatin1StringView("beta")), json::TextOf(o, QLatin1StringView("state")),
                json::TextOf(o, QLatin1StringView("urlsuffix")), json::Int64Of(o, QLatin1StringView("tag")),
                mainsrvid));
        }
    }
    Trace(QStringLiteral("InitServerLst End"));
}

} // namespace vantor
