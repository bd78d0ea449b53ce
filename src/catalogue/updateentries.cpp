/*
 * Reads the update members of a parsed document into the server info. The root is read in one walk
 * into a small object, and the self-update values are merged into a copy of the current entry and
 * stored back. Each object in "updates" is then read the same way and appended as a new update
 * item. A typed member reader applies each value only when it has the expected type; a value of
 * the wrong type is traced and the target keeps its value.
 */
#include "catalogue/updateentries.h"

#include "base/trace.h"
#include "catalogue/serverinfo.h"

#include <QJsonObject>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>

namespace vantor {
namespace {

// A JSON number that is a whole number within 32 bits; anything else is of the wrong type here.
std::optional<int> WholeNumber(const QJsonValue &v)
{
    // Every JSON number, integral or not, is a double here.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // For example, 3.0 gives 3, while 3.5, infinity or 1e10 give nothing.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

// Reads one member into `target` when present and of the right type; traces the wrong type.
class TMemberReader {
public:
    // Only a reference to the object is kept, so the object must outlive the reader, as the root
    // and each element object do below.
    TMemberReader(const QJsonObject &object, QString where) : FObject(object), FWhere(std::move(where)) {}

    void Text(const char *key, QString &target) const
    {
        const QJsonValue v = FObject.value(QLatin1StringView(key));
        // An absent member leaves the target as it was.
        if (v.isUndefined())
            return;
        if (v.isString())
            target = v.toString();
        else
            Wrong(key, "a string");
    }
    void Flag(const char *key, bool &target) const
    {
        const QJsonValue v = FObject.value(QLatin1StringView(key));
        if (v.isUndefined())
            return;
        if (v.isBool())
            target = v.toBool();
        else
            Wrong(key, "true or false");
    }
    template <typename E> void Number(const char *key, E &target) const
    {
        const QJsonValue v = FObject.value(QLatin1StringView(key));
        if (v.isUndefined())
            return;
        // An enum target takes any whole number, including values outside its named kinds.
        if (const std::optional<int> n = WholeNumber(v))
            target = E(*n);
        else
            Wrong(key, "a whole number");
    }

private:
    void Wrong(const char *key, const char *expected) const
    {
        // For example, "[Error] updates[2].zip: not true or false, ignored"; at the top level the
        // prefix is empty.
        Trace(QStringLiteral("[Error] %1%2: not %3, ignored")
                  .arg(FWhere, QLatin1StringView(key), QLatin1StringView(expected)));
    }

    const QJsonObject &FObject;
    QString FWhere;
};

} // namespace

namespace {
// The members of `keys` an object has, as an object of their values (read by one walk).
template <size_t N>
QJsonObject Members(const char *const (&keys)[N], const std::function<void(std::span<const json::TWanted>)> &read)
{
    QJsonValue values[N];
    json::TWanted wanted[N];
    for (size_t i = 0; i < N; ++i)
        wanted[i] = {QLatin1StringView(keys[i]), &values[i]};
    // A single call fills every wanted value.
    read(wanted);
    QJsonObject object;
    for (size_t i = 0; i < N; ++i)
        if (!values[i].isUndefined())
            object.insert(QLatin1StringView(keys[i]), values[i]);
    return object;
}

// "updates" is read with the root members so that its presence and type are known without a second
// walk.
constexpr const char *kRootKeys[] = {"LoginVerURL",  "LoginVerFile", "LoginVerMD5",
                                     "LoginVerKind", "LoginVerZip",  "updates"};
constexpr const char *kEntryKeys[] = {"url", "code", "zip", "fileName", "path", "kind", "downType", "enable"};
} // namespace

void LoadUpdateEntries(json::TReader &doc, TServerInfo &info)
{
    if (!doc.IsObject())
        return;
    const QJsonObject root = Members(kRootKeys, [&doc](std::span<const json::TWanted> w) { doc.ReadRoot(w); });
    // Starting from the current entry means absent members keep their values.
    TSelfUpdateEntry self = info.SelfUpdateEntry();
    const TMemberReader top(root, QString());
    top.Text("LoginVerURL", self.LoginVerURL);
    top.Text("LoginVerFile", self.LoginVerFile);
    top.Text("LoginVerMD5", self.LoginVerMD5);
    top.Number("LoginVerKind", self.LoginVerKind);
    top.Flag("LoginVerZip", self.LoginVerZip);
    // The copy is stored back even if nothing changed.
    info.SetSelfUpdateEntry(self);

    const QJsonValue updates = root.value(QLatin1StringView("updates"));
    if (updates.isUndefined())
        return;
    if (!updates.isArray()) {
        Trace(QStringLiteral("[Error] updates: not an array, ignored"));
        return;
    }
    // The array is visited again to read its elements in place.
    doc.VisitRoot(QLatin1StringView("updates"), [&info](json::TValue &items) {
        qsizetype i = 0;
        items.Elements([&](json::TValue &element) {
            // Taken before the object check, so indexes in traces match the element's position,
            // skipped elements included.
            const qsizetype at = i++;
            if (!element.IsObject()) {
                Trace(QStringLiteral("[Error] updates[%1]: not an object, skipped").arg(at));
                return true;
            }
            const QJsonObject o =
                Members(kEntryKeys, [&element](std::span<const json::TWanted> w) { element.Read(w); });
            const TMemberReader r(o, QStringLiteral("updates[%1].").arg(at));
            // Members that are absent or of the wrong type keep this record's defaults.
            TUpdateEntry e;
            r.Text("url", e.Url);
            r.Text("code", e.Code);
            r.Flag("zip", e.Zip);
            r.Text("fileName", e.FileName);
            r.Text("path", e.Path);
            r.Number("kind", e.UPKind);
            r.Number("downType", e.DownType);
            r.Flag("enable", e.Enable);
            // Appended; update items already in the catalogue stay.
            info.UpdateItems().Add()->SetEntry(e);
            return true;
        });
    });
}

} // namespace vantor
