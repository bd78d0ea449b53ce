#include "catalogue/modinfo.h"

#include "base/jsonlenient.h"
#include "base/trace.h"
#include "catalogue/documenterror.h"
#include "catalogue/jsonreader.h"
#include "catalogue/tracetext.h"

namespace vantor {

void TModinfo::InitModinfo(const QString &Source)
{
    if (Source.isEmpty())
        return;
    if (TraceEnabled())
        Trace(TraceHead(Source));
    // Read in place: only the values kept below are ever built (a document may be 16 MB).
    const QByteArray utf8 = Source.toUtf8();
    const json::TReader doc(utf8);
    const json::TSpan root = doc.Root();
    if (!root.IsObject())
        return;

    resURL = json::Text(doc.ValueOf(root, QLatin1StringView("resURL")));
    resVer = json::Text(doc.ValueOf(root, QLatin1StringView("resVer")));
    refer = json::Text(doc.ValueOf(root, QLatin1StringView("refer")));
    urlsuffix = json::Int32(doc.ValueOf(root, QLatin1StringView("urlsuffix")));
    currVersion = json::Int32(doc.ValueOf(root, QLatin1StringView("currVersion")));
    reviewVersion = json::Int32(doc.ValueOf(root, QLatin1StringView("reviewVersion")));
    Trace(QStringLiteral("resURL ") + resURL);
    Trace(QStringLiteral("resVer ") + resVer);
    Trace(QStringLiteral("refer ") + refer);

    const json::TSpan modData = doc.Member(root, QLatin1StringView("modData"));
    if (!modData.IsArray())
        throw EDocumentError("mod info without a \"modData\" array");
    json::TSpan first;
    doc.Elements(modData, [&first](json::TSpan element) {
        first = element;
        return false;
    });
    if (!first.Valid())
        return;

    // Only the first edition counts; later elements are ignored.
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
        ModeItemAray.*f.member = json::Text(doc.ValueOf(first, QLatin1StringView(f.key)));
        Trace(QStringLiteral("ModeItemAray.%1 %2").arg(QLatin1StringView(f.key), ModeItemAray.*f.member));
    }
}

} // namespace vantor
