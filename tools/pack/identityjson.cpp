#include "identityjson.h"

#include "platform/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <limits>
#include <utility>

namespace pack {
using vantor::kRecordFields;
using vantor::RecordField;
using vantor::TExecutableStructure;

QJsonObject RecordToJson(const TExecutableStructure &record)
{
    QJsonObject o;
    for (const RecordField &f : kRecordFields) {
        if (f.number)
            o.insert(QLatin1String(f.name), record.*f.number);
        else
            o.insert(QLatin1String(f.name), record.*f.text);
    }
    return o;
}

namespace {
// Line and column (1-based) of a character offset in the UTF-8 text QJsonParseError reports on.
QString Position(const QByteArray &json, int offset)
{
    int line = 1, col = 1;
    for (int i = 0; i < offset && i < json.size(); ++i) {
        if (json[i] == '\n') {
            ++line;
            col = 1;
        } else if ((quint8(json[i]) & 0xC0) != 0x80) {
            ++col;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(col);
}

// The first key of the top-level object that occurs a second time, with the position of the second
// occurrence. QJsonDocument keeps only the last value of a repeated key; an operator who wrote two
// means one of them, and we cannot tell which. Runs on text that parsed as a JSON object.
std::optional<std::pair<QString, int>> RepeatedKey(const QByteArray &json)
{
    QSet<QString> seen;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            if (depth != 1)
                continue;
            qsizetype next = i + 1;
            while (next < json.size() &&
                   (json[next] == ' ' || json[next] == '\t' || json[next] == '\n' || json[next] == '\r'))
                ++next;
            if (next >= json.size() || json[next] != ':')
                continue; // a value, not a key
            // The key as the parser decodes it, escapes and all.
            const QByteArray literal = '[' + json.mid(start, i + 1 - start) + ']';
            const QString key = QJsonDocument::fromJson(literal).array().at(0).toString();
            if (seen.contains(key))
                return std::make_pair(key, int(start));
            seen.insert(key);
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<TExecutableStructure> RecordFromJson(const QByteArray &json, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<TExecutableStructure> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError)
        return fail(QStringLiteral("malformed JSON at %1: %2").arg(Position(json, pe.offset), pe.errorString()));
    if (!doc.isObject())
        return fail(QStringLiteral("the identity must be a JSON object"));
    if (const auto repeated = RepeatedKey(json))
        return fail(QStringLiteral("key \"%1\" appears more than once (again at %2)")
                        .arg(repeated->first, Position(json, repeated->second)));
    const QJsonObject o = doc.object();

    QSet<QString> known;
    for (const RecordField &f : kRecordFields)
        known.insert(QLatin1String(f.name));
    QStringList unknown, missing;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            unknown << it.key();
    for (const RecordField &f : kRecordFields)
        if (!o.contains(QLatin1String(f.name)))
            missing << QLatin1String(f.name);
    if (!unknown.isEmpty())
        return fail(QStringLiteral("unknown key(s): %1").arg(unknown.join(QStringLiteral(", "))));
    if (!missing.isEmpty())
        return fail(QStringLiteral("missing key(s): %1").arg(missing.join(QStringLiteral(", "))));

    TExecutableStructure r;
    for (const RecordField &f : kRecordFields) {
        const QString name = QLatin1String(f.name);
        const QJsonValue v = o.value(name);
        if (f.number) {
            const double d = v.toDouble(std::nan(""));
            if (!v.isDouble() || std::isnan(d) || d != std::floor(d))
                return fail(QStringLiteral("%1: must be an integer").arg(name));
            if (d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
                return fail(QStringLiteral("%1: %2 is out of range (%3 .. %4)")
                                .arg(name)
                                .arg(d, 0, 'f', 0)
                                .arg(std::numeric_limits<qint32>::min())
                                .arg(std::numeric_limits<qint32>::max()));
            r.*f.number = qint32(d);
            continue;
        }
        if (!v.isString())
            return fail(QStringLiteral("%1: must be a text").arg(name));
        const QString text = v.toString();
        const qsizetype bytes = platform::ToAnsi(text).size();
        if (bytes > f.capacity)
            return fail(QStringLiteral("%1: %2 bytes in the %3 code page, the field holds at most %4")
                            .arg(name)
                            .arg(bytes)
                            .arg(QString::fromLatin1(platform::AnsiCodePage()))
                            .arg(f.capacity));
        if (platform::FromAnsi(platform::ToAnsi(text)) != text)
            return fail(QStringLiteral("%1: holds characters the %2 code page cannot store")
                            .arg(name, QString::fromLatin1(platform::AnsiCodePage())));
        r.*f.text = text;
    }
    return r;
}

} // namespace pack
