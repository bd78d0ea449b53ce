#pragma once
// The catalogue's JSON reader against QJsonDocument on the same text. The reader may refuse a text
// QJsonDocument takes (it is stricter about escapes, numbers and control characters), never the
// other way round; where both take a text, every value the reader gives equals the one
// QJsonDocument builds (objects by their last value per key, arrays element by element). Shared by
// the reader's test and the catalogue fuzz target, which runs it on every input.
#include "catalogue/jsonreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace jsoncompare {

// Deep enough: the nesting limit is checked on the whole text; below this the values go unread.
inline constexpr int kDepth = 64;

// The reader's value built as QJsonDocument would build it (the last of a repeated key counts).
inline QJsonValue Build(vantor::json::TValue &value, int depth = 0)
{
    if (depth > kDepth)
        return QJsonValue(QJsonValue::Null);
    if (value.IsObject()) {
        QJsonObject o;
        value.Members([&](const QString &key, vantor::json::TValue &member) {
            o.insert(key, Build(member, depth + 1));
            return true;
        });
        return o;
    }
    if (value.IsArray()) {
        QJsonArray a;
        value.Elements([&](vantor::json::TValue &element) {
            a.append(Build(element, depth + 1));
            return true;
        });
        return a;
    }
    return value.Scalar();
}

// Empty when both agree; otherwise where they part.
inline QString Difference(const QJsonValue &got, const QJsonValue &expected, const QString &path, int depth = 0)
{
    if (depth > kDepth)
        return QString();
    switch (expected.type()) {
    case QJsonValue::Object: {
        if (!got.isObject())
            return path + QStringLiteral(": an object expected");
        const QJsonObject o = expected.toObject();
        const QJsonObject g = got.toObject();
        QStringList keys = o.keys();
        if (keys.removeDuplicates() > 0)
            return QString(); // QJsonDocument keeps a key twice when one copy opens with a byte
                              // order mark (which it drops): no yardstick for such an object
        if (g.size() != o.size())
            return path + QStringLiteral(": %1 keys, QJsonDocument has %2").arg(g.size()).arg(o.size());
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!g.contains(it.key()))
                return path + QStringLiteral(": key %1 missing").arg(it.key());
            const QString d = Difference(g.value(it.key()), it.value(), path + u'.' + it.key(), depth + 1);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    case QJsonValue::Array: {
        if (!got.isArray())
            return path + QStringLiteral(": an array expected");
        const QJsonArray a = expected.toArray();
        const QJsonArray g = got.toArray();
        if (g.size() != a.size())
            return path + QStringLiteral(": %1 elements, QJsonDocument has %2").arg(g.size()).arg(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString d = Difference(g.at(i), a.at(i), path + QStringLiteral("[%1]").arg(i), depth + 1);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    case QJsonValue::Double:
        if (!got.isDouble() || got.toDouble() != expected.toDouble() || got.toInteger(-1) != expected.toInteger(-1))
            return path + QStringLiteral(": number %1, QJsonDocument has %2")
                              .arg(got.toDouble(), 0, 'g', 17)
                              .arg(expected.toDouble(), 0, 'g', 17);
        return QString();
    default:
        if (got != expected)
            return path + QStringLiteral(": value differs");
        return QString();
    }
}

// The whole text, as the catalogue hands it over: decoded already (so always valid UTF-16).
inline QString Difference(const QString &text)
{
    vantor::json::TReader reader(text);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!reader.Valid())
        return QString(); // refused: allowed whatever QJsonDocument says
    if (doc.isNull())
        return QStringLiteral("the reader takes a text QJsonDocument refuses");
    QJsonValue got;
    reader.VisitRoot([&](vantor::json::TValue &root) { got = Build(root); });
    return Difference(got, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), QStringLiteral("$"));
}

} // namespace jsoncompare
