#include "catalogue/modinfo.h"

#include "base/jsonlenient.h"
#include "base/trace.h"
#include "catalogue/documenterror.h"
#include "catalogue/tracetext.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantor {

void TModinfo::InitModinfo(const QString &Source)
{
    if (Source.isEmpty())
        return;
    if (TraceEnabled())
        Trace(TraceHead(Source));
    const QJsonDocument doc = QJsonDocument::fromJson(Source.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject root = doc.object();

    resURL = json::TextOf(root, QLatin1StringView("resURL"));
    resVer = json::TextOf(root, QLatin1StringView("resVer"));
    refer = json::TextOf(root, QLatin1StringView("refer"));
    urlsuffix = json::Int32Of(root, QLatin1StringView("urlsuffix"));
    currVersion = json::Int32Of(root, QLatin1StringView("currVersion"));
    reviewVersion = json::Int32Of(root, QLatin1StringView("reviewVersion"));
    Trace(QStringLiteral("resURL ") + resURL);
    Trace(QStringLiteral("resVer ") + resVer);
    Trace(QStringLiteral("refer ") + refer);

    const QJsonValue modData = root.value(QLatin1StringView("modData"));
    if (!modData.isArray())
        throw EDocumentError("mod info without a \"modData\" array");
    const QJsonArray items = modData.toArray();
    if (items.isEmpty())
        return;

    // Only the first edition counts; later elements are ignored.
    const QJsonObject first = items.at(0).toObject();
    struct Field {
        const char *key;
        QString TModDateItem::*member;
    };
    static constexpr Field kFields[] = {
        {"id", &TModDateItem::id},
        {"name", &TModDateItem::name},
        {"logo", &TModDateItem::logo},
        {"srvlist", &TModDateItem::srvlist},
        {"operid", &TModDateItem::operid},
        {"winURL", &TModDateItem::winURL},
        {"noticeURL", &TModDateItem::noticeURL},
        {"homeURL", &TModDateItem::homeURL},
        {"helpURL", &TModDateItem::helpURL},
    };
    for (const Field &f : kFields) {
        ModeItemAray.*f.member = json::TextOf(first, QLatin1StringView(f.key));
        Trace(QStringLiteral("ModeItemAray.%1 %2").arg(QLatin1StringView(f.key), ModeItemAray.*f.member));
    }
}

} // namespace vantor
