#include "catalogue/updateentries.h"

#include "base/trace.h"
#include "catalogue/serverinfo.h"

#include <QJsonArray>

#include <cmath>
#include <limits>
#include <optional>

namespace vantor {
namespace {

// A JSON number that is a whole number within 32 bits; anything else is of the wrong type here.
std::optional<int> WholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

// Reads one member into `target` when present and of the right type; traces the wrong type.
class TMemberReader {
public:
    TMemberReader(const QJsonObject &object, QString where) : object_(object), where_(std::move(where)) {}

    void Text(const char *key, QString &target) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return;
        if (v.isString())
            target = v.toString();
        else
            Wrong(key, "a string");
    }
    void Flag(const char *key, bool &target) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return;
        if (v.isBool())
            target = v.toBool();
        else
            Wrong(key, "true or false");
    }
    template <typename E> void Number(const char *key, E &target) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return;
        if (const std::optional<int> n = WholeNumber(v))
            target = E(*n);
        else
            Wrong(key, "a whole number");
    }

private:
    void Wrong(const char *key, const char *expected) const
    {
        Trace(QStringLiteral("[Error] %1%2: not %3, ignored")
                  .arg(where_, QLatin1StringView(key), QLatin1StringView(expected)));
    }

    const QJsonObject &object_;
    QString where_;
};

} // namespace

void LoadUpdateEntries(const QJsonObject &root, TServerInfo &info)
{
    TSelfUpdateEntry self = info.SelfUpdateEntry();
    const TMemberReader top(root, QString());
    top.Text("LoginVerURL", self.LoginVerURL);
    top.Text("LoginVerFile", self.LoginVerFile);
    top.Text("LoginVerMD5", self.LoginVerMD5);
    top.Number("LoginVerKind", self.LoginVerKind);
    top.Flag("LoginVerZip", self.LoginVerZip);
    info.SetSelfUpdateEntry(self);

    const QJsonValue updates = root.value(QLatin1StringView("updates"));
    if (updates.isUndefined())
        return;
    if (!updates.isArray()) {
        Trace(QStringLiteral("[Error] updates: not an array, ignored"));
        return;
    }
    const QJsonArray items = updates.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue element = items.at(i);
        if (!element.isObject()) {
            Trace(QStringLiteral("[Error] updates[%1]: not an object, skipped").arg(i));
            continue;
        }
        const QJsonObject o = element.toObject();
        const TMemberReader r(o, QStringLiteral("updates[%1].").arg(i));
        TUpdateEntry e;
        r.Text("url", e.Url);
        r.Text("code", e.Code);
        r.Flag("zip", e.Zip);
        r.Text("fileName", e.FileName);
        r.Text("path", e.Path);
        r.Number("kind", e.UPKind);
        r.Number("downType", e.DownType);
        r.Flag("enable", e.Enable);
        info.UpdateItems().Add()->SetEntry(e);
    }
}

} // namespace vantor
