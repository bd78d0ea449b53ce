/*
 * Converts the launcher's identity record to and from JSON and explains its fields. RecordToJson
 * and RecordFromJson both walk kRecordFields, whose entries point at either an integer or a text
 * member, so the key set follows that table. RecordFromJson checks in a fixed order and reports
 * only the first failure: well-formed JSON, an object, no repeated top-level key, no unknown or
 * missing key, each value's type, range and code-page fit, then the three address fields.
 * ExplainIdentity pairs each field with its line in kFieldHelp.
 */
#include "identityjson.h"

#include "platform/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QUrl>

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
        // A field with a number member is written as a JSON number, any other as a text.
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
    // Bytes of the form 10xxxxxx continue a UTF-8 character and do not advance the column, so "é"
    // (two bytes) counts as one column. A newline starts the next line at column 1.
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
        // Brackets are counted only outside strings, since each string is skipped whole below.
        // Depth 1 means directly inside the top-level object.
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            if (depth != 1)
                continue;
            qsizetype next = i + 1;
            while (next < json.size() &&
                   (json[next] == ' ' || json[next] == '\t' || json[next] == '\n' || json[next] == '\r'))
                ++next;
            // A string is a key only when the next non-blank character is ':'.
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
// The fields the launcher fetches from. A typo here ("htp:/host/...") would only show on the
// players' machines as a catalogue that never loads.
struct AddressField {
    QString TExecutableStructure::*text;
    const char *name;
    // Only ServerListURL may hold the word "local" in place of an address; all three may be empty.
    bool mayBeLocal;
};
const AddressField kAddressFields[] = {
    {&TExecutableStructure::ServerListURL, "ServerListURL", true},
    {&TExecutableStructure::ServerListURL2, "ServerListURL2", false},
    {&TExecutableStructure::ServerListURL3, "ServerListURL3", false},
};

bool IsAbsoluteHttpAddress(const QString &text)
{
    // Leading or trailing blanks are refused outright.
    if (text.trimmed() != text)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() &&
           text.contains(QStringLiteral("://"));
}

struct FieldHelp {
    const char *name;
    const char *meaning;
};
// In record order; a test holds it to the record's fields.
const FieldHelp kFieldHelp[] = {
    {"sReserved1", "not used by the launcher; leave it empty"},
    {"sTitle", "the launcher's own name: it names the single-instance lock and the settings file "
               "(<temporary folder>/<sTitle>.ini); copies with the same title share both"},
    {"ServerListURL", "address of the mod info document (http:// or https://), fetched at every start; "
                      "\"local\" or empty: the built-in local test servers"},
    {"ServerListURL2", "first backup address of the mod info document, tried when the main one fails; empty: none"},
    {"ServerListURL3", "second backup address, tried when the first backup fails; empty: none"},
    {"nSkinSize", "byte count of the skin block; `pack` writes it from --skin (0 without a skin)"},
    {"nSkinOffset", "file offset of the skin block; `pack` writes it from --skin"},
    {"sAppName", "the game's name: the launcher's copy in the client folder (<sAppName>.exe), the desktop "
                 "and menu entries, and \"game_name\" of the real-name request"},
    {"sHomePage", "home page address; only written to the trace"},
    {"sConfigAddress", "configuration address; only written to the trace"},
    {"sGameAddress", "handed to the game client as \"modlist\" in env.json"},
    {"sSignKey", "handed to the game client as \"signkey\" in env.json (not the account service's signing key)"},
    {"nGMNum", "handed to the game client as \"gm\" in env.json"},
    {"nGMChannel", "channel: \"channel\" in env.json; also numbers the client folder (GameClient<n>) and the "
                   "remembered folder, so copies of different channels keep separate clients"},
    {"sPlatform", "account service parameter \"platform\""},
    {"sCpGameId", "account service parameter \"cpgameid\""},
    {"sSubject", "account service parameter \"subject\"; \"juhe_subject\" in env.json"},
    {"sGameId", "account service parameter \"game_id\"; \"juhe_game_id\" in env.json"},
    {"sAgentId", "account service parameter \"agent_id\"; \"juhe_agent_id\" in env.json"},
    {"sReserved2", "not used by the launcher; leave it empty"},
    {"sPromoteId", "account service parameter \"promote_id\" (login, registrations, real name; left out when "
                   "empty); \"promote_id\" in env.json"},
};
} // namespace

QString ExplainIdentity()
{
    QString out;
    for (const RecordField &f : kRecordFields) {
        // A field without a help line keeps an empty meaning; a matching name in kFieldHelp
        // replaces it.
        QString meaning;
        for (const FieldHelp &h : kFieldHelp)
            if (qstrcmp(h.name, f.name) == 0)
                meaning = QString::fromUtf8(h.meaning);
        // Text fields show their byte capacity and the code page their bytes are counted in.
        const QString kind = f.number ? QStringLiteral("integer")
                                      : QStringLiteral("text, at most %1 bytes in %2")
                                            .arg(f.capacity)
                                            .arg(QString::fromLatin1(platform::AnsiCodePage()));
        out += QStringLiteral("%1 (%2): %3\n").arg(QLatin1String(f.name), kind, meaning);
    }
    return out;
}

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
    // The repeated-key scan runs only on text that already parsed as an object, which its plain
    // quote and bracket counting relies on.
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
    // Unknown keys are reported before missing ones, so a misspelt key shows up as unknown first.
    if (!unknown.isEmpty())
        return fail(QStringLiteral("unknown key(s): %1").arg(unknown.join(QStringLiteral(", "))));
    if (!missing.isEmpty())
        return fail(QStringLiteral("missing key(s): %1").arg(missing.join(QStringLiteral(", "))));

    TExecutableStructure r;
    for (const RecordField &f : kRecordFields) {
        const QString name = QLatin1String(f.name);
        const QJsonValue v = o.value(name);
        if (f.number) {
            // A non-number value yields NaN here, and isDouble rejects it anyway. The test d !=
            // floor(d) rejects fractions such as 1.5, while 3.0 passes as 3.
            const double d = v.toDouble(std::nan(""));
            if (!v.isDouble() || std::isnan(d) || d != std::floor(d))
                return fail(QStringLiteral("%1: must be an integer").arg(name));
            // The range is qint32's: 2147483648 fails while 2147483647 is stored.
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
        // Capacity is counted in bytes of the ANSI code page, not in characters. A character that
        // code page stores in two bytes uses two of the field's bytes.
        const qsizetype bytes = platform::ToAnsi(text).size();
        if (bytes > f.capacity)
            return fail(QStringLiteral("%1: %2 bytes in the %3 code page, the field holds at most %4")
                            .arg(name)
                            .arg(bytes)
                            .arg(QString::fromLatin1(platform::AnsiCodePage()))
                            .arg(f.capacity));
        // If a round trip through the code page changes the text, some character would be replaced
        // when written, so the text is refused.
        if (platform::FromAnsi(platform::ToAnsi(text)) != text)
            return fail(QStringLiteral("%1: holds characters the %2 code page cannot store")
                            .arg(name, QString::fromLatin1(platform::AnsiCodePage())));
        r.*f.text = text;
    }
    // Addresses are checked only after every field parsed, so a bad type elsewhere is reported
    // before a bad address.
    for (const AddressField &a : kAddressFields) {
        const QString &text = r.*a.text;
        if (text.isEmpty() || (a.mayBeLocal && text == u"local") || IsAbsoluteHttpAddress(text))
            continue;
        return fail(
            QStringLiteral("%1: \"%2\" is not an absolute http(s) address such as "
                           "http://host:port/modinfo.json%3")
                .arg(QLatin1String(a.name), text,
                     a.mayBeLocal ? QStringLiteral(" (or \"local\", or empty)") : QStringLiteral(" (or empty)")));
    }
    return r;
}

} // namespace pack
