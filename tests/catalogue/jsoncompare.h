#pragma once
// The catalogue's JSON reader against QJsonDocument on the same text: both accept it or both
// refuse it, and every value the reader gives equals the one QJsonDocument builds (objects by
// their last value per key, arrays element by element). Shared by the reader's test and the
// catalogue fuzz target, which runs it on every input.
#include "catalogue/jsonreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace jsoncompare {

// Empty when both agree; otherwise where they part.
inline QString Difference(const vantor::json::TReader &reader, vantor::json::TSpan span, const QJsonValue &expected,
                          const QString &path, int depth = 0)
{
    using vantor::json::TSpan;
    if (depth > 64)
        return QString(); // deep enough: the check of the nesting limit is the whole-text one
    const QJsonValue got = reader.Value(span);
    switch (expected.type()) {
    case QJsonValue::Object: {
        if (!span.IsObject())
            return path + QStringLiteral(": an object expected");
        QMap<QString, TSpan> last;
        reader.Members(span, [&](const QString &key, TSpan value) {
            last.insert(key, value); // the last one of a repeated key counts
            return true;
        });
        const QJsonObject o = expected.toObject();
        QStringList keys = o.keys();
        if (keys.removeDuplicates() > 0)
            return QString(); // QJsonDocument keeps a key twice when one copy opens with a byte
                              // order mark (which it drops): no yardstick for such an object
        if (last.size() != o.size())
            return path + QStringLiteral(": %1 keys, QJsonDocument has %2").arg(last.size()).arg(o.size());
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!last.contains(it.key()))
                return path + QStringLiteral(": key %1 missing").arg(it.key());
            bool ascii = true;
            for (QChar c : it.key())
                ascii = ascii && c.unicode() < 0x80;
            const QByteArray latin1 = it.key().toLatin1();
            if (ascii && reader.Member(span, QLatin1StringView(latin1)).begin != last.value(it.key()).begin)
                return path + QStringLiteral(": Member() finds another %1").arg(it.key());
            const QString d = Difference(reader, last.value(it.key()), it.value(), path + u'.' + it.key(), depth + 1);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    case QJsonValue::Array: {
        if (!span.IsArray())
            return path + QStringLiteral(": an array expected");
        const QJsonArray a = expected.toArray();
        qsizetype i = 0;
        QString d;
        reader.Elements(span, [&](TSpan value) {
            if (i >= a.size()) {
                d = path + QStringLiteral(": more elements than QJsonDocument has");
                return false;
            }
            d = Difference(reader, value, a.at(i), path + QStringLiteral("[%1]").arg(i), depth + 1);
            ++i;
            return d.isEmpty();
        });
        if (d.isEmpty() && i != a.size())
            d = path + QStringLiteral(": %1 elements, QJsonDocument has %2").arg(i).arg(a.size());
        return d;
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

// The whole text.
inline QString Difference(const QByteArray &utf8)
{
    const vantor::json::TReader reader(utf8);
    const QJsonDocument doc = QJsonDocument::fromJson(utf8);
    if (doc.isNull())
        return reader.Root().Valid() ? QStringLiteral("the reader takes a text QJsonDocument refuses") : QString();
    if (!reader.Root().Valid())
        return QStringLiteral("the reader refuses a text QJsonDocument takes");
    return Difference(reader, reader.Root(), doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()),
                      QStringLiteral("$"));
}

} // namespace jsoncompare
