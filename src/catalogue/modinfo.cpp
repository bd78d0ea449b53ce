/*
 * Fills a TModinfo from a mod info document: the resource address, resource version, referrer,
 * suffix and versions come from root members, and nine text fields come from the first modData
 * element. json::TReader checks the whole text once. ReadRoot then pulls the root values and
 * records where modData sits, and VisitRoot walks back into that array without building the rest.
 */
#include "catalogue/modinfo.h"

#include "base/jsonlenient.h"
#include "base/trace.h"
#include "catalogue/jsonreader.h"
#include "catalogue/tracetext.h"

namespace vantor {

TDocumentResult TModinfo::InitModinfo(const QString &Source)
{
    // An empty source, or text that is no JSON object, is taken with no field changed.
    if (Source.isEmpty())
        return TDocumentResult::Taken();
    if (TraceEnabled())
        Trace(TraceHead(Source));
    // Read in place: only the values kept below are ever built (a document may be 16 MB).
    json::TReader doc(Source);
    if (!doc.IsObject())
        return TDocumentResult::Taken();

    QJsonValue resURLValue, resVerValue, referValue, urlsuffixValue, currVersionValue, reviewVersionValue, modData;
    const json::TWanted top[] = {
        {QLatin1StringView("resURL"), &resURLValue},
        {QLatin1StringView("resVer"), &resVerValue},
        {QLatin1StringView("refer"), &referValue},
        {QLatin1StringView("urlsuffix"), &urlsuffixValue},
        {QLatin1StringView("currVersion"), &currVersionValue},
        {QLatin1StringView("reviewVersion"), &reviewVersionValue},
        {QLatin1StringView("modData"), &modData},
    };
    // A missing key leaves its value undefined before json::Text or json::Int32 sees it.
    doc.ReadRoot(top);
    resURL = json::Text(resURLValue);
    resVer = json::Text(resVerValue);
    refer = json::Text(referValue);
    urlsuffix = json::Int32(urlsuffixValue);
    currVersion = json::Int32(currVersionValue);
    reviewVersion = json::Int32(reviewVersionValue);
    Trace(QStringLiteral("resURL ") + resURL);
    Trace(QStringLiteral("resVer ") + resVer);
    Trace(QStringLiteral("refer ") + refer);

    // The root fields are already stored when a missing or non-array modData refuses the document.
    if (!modData.isArray())
        return TDocumentResult::Refused(QStringLiteral("mod info without a \"modData\" array"));

    // Only the first edition counts; later elements are ignored.
    struct TField {
        const char *key;
        QString TModDateItem::*member;
    };
    static constexpr TField kFields[] = {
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
    // modData arrives here only as an empty QJsonArray, so its elements must be read through the
    // position that ReadRoot recorded.
    doc.VisitRoot(QLatin1StringView("modData"), [this](json::TValue &array) {
        array.Elements([this](json::TValue &first) {
            QJsonValue values[std::size(kFields)];
            json::TWanted wanted[std::size(kFields)];
            for (size_t i = 0; i < std::size(kFields); ++i)
                wanted[i] = {QLatin1StringView(kFields[i].key), &values[i]};
            first.Read(wanted);
            for (size_t i = 0; i < std::size(kFields); ++i) {
                ModeItemAray.*kFields[i].member = json::Text(values[i]);
                Trace(QStringLiteral("ModeItemAray.%1 %2")
                          .arg(QLatin1StringView(kFields[i].key), ModeItemAray.*kFields[i].member));
            }
            // An empty array leaves ModeItemAray untouched, while a first element that is no
            // object still sets all nine fields, each from an undefined value.
            return false;
        });
    });
    return TDocumentResult::Taken();
}

} // namespace vantor
