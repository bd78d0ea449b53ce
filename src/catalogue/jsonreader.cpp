#include "catalogue/jsonreader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

#include <simdjson.h>

#include <cstring>
#include <string_view>
#include <utility>

namespace vantor::json {
namespace od = simdjson::ondemand;

namespace {

// QJsonDocument refuses documents whose arrays and objects nest deeper than this.
constexpr int kNestingLimit = 1024;

constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF");

// Every value below `value` read as far as needed to know it is well formed: strings unescaped,
// numbers parsed, literals checked, containers no deeper than QJsonDocument allows.
simdjson::error_code Check(od::value &value, int depth)
{
    od::json_type type;
    if (const auto e = value.type().get(type))
        return e;
    switch (type) {
    case od::json_type::array: {
        if (depth > kNestingLimit)
            return simdjson::DEPTH_ERROR;
        od::array array;
        if (const auto e = value.get_array().get(array))
            return e;
        for (auto element : array) {
            od::value v;
            if (const auto e = std::move(element).get(v))
                return e;
            if (const auto e = Check(v, depth + 1))
                return e;
        }
        return simdjson::SUCCESS;
    }
    case od::json_type::object: {
        if (depth > kNestingLimit)
            return simdjson::DEPTH_ERROR;
        od::object object;
        if (const auto e = value.get_object().get(object))
            return e;
        for (auto member : object) {
            od::field field;
            if (const auto e = std::move(member).get(field))
                return e;
            std::string_view key;
            if (const auto e = field.unescaped_key().get(key))
                return e;
            if (const auto e = Check(field.value(), depth + 1))
                return e;
        }
        return simdjson::SUCCESS;
    }
    case od::json_type::string: {
        std::string_view s;
        return value.get_string().get(s);
    }
    case od::json_type::number: {
        double d;
        return value.get_double().get(d);
    }
    case od::json_type::boolean: {
        bool b;
        return value.get_bool().get(b);
    }
    case od::json_type::null: {
        bool null = false;
        if (const auto e = value.is_null().get(null))
            return e;
        return null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
    }
    return simdjson::TAPE_ERROR;
}

// Whether a checked string's raw text (after its opening quote) holds an escape.
bool HasEscape(const char *raw)
{
    for (; *raw != '"'; ++raw)
        if (*raw == '\\')
            return true;
    return false;
}

// As QJsonDocument decodes a string: one without escapes drops a byte order mark at its start
// (as QString::fromUtf8 does); in one with escapes the mark is a character like any other.
QString Decode(std::string_view utf8, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// A key's bytes after unescaping. (QJsonDocument keeps a key's leading byte order mark when it
// looks a key up, though it drops it from the key it lists: no key with one is found here either.)
std::string_view KeyBytes(od::field &field)
{
    std::string_view key;
    if (field.unescaped_key().get(key))
        return {};
    return key;
}

bool SameKey(std::string_view bytes, QLatin1StringView key)
{
    return bytes.size() == size_t(key.size()) && std::memcmp(bytes.data(), key.data(), bytes.size()) == 0;
}

// A number the way QJsonDocument takes it: an integer when its digits fit 64 bits as one, else
// a double.
QJsonValue Number(std::string_view token)
{
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    const QByteArray number = QByteArray::fromRawData(token.data(), qsizetype(token.size()));
    bool ok = false;
    const qlonglong n = number.toLongLong(&ok);
    if (ok)
        return QJsonValue(qint64(n));
    return QJsonValue(number.toDouble(&ok));
}

// A checked value as QJsonDocument gives it; arrays and objects as empty ones.
QJsonValue ToJsonValue(od::value &value)
{
    od::json_type type;
    if (value.type().get(type))
        return QJsonValue(QJsonValue::Undefined);
    switch (type) {
    case od::json_type::array:
        return QJsonArray();
    case od::json_type::object:
        return QJsonObject();
    case od::json_type::string: {
        const std::string_view token = value.raw_json_token();
        std::string_view s;
        if (value.get_string().get(s))
            return QJsonValue(QJsonValue::Undefined);
        return Decode(s, token.find('\\') != std::string_view::npos);
    }
    case od::json_type::number: {
        return Number(value.raw_json_token());
    }
    case od::json_type::boolean: {
        bool b = false;
        if (value.get_bool().get(b))
            return QJsonValue(QJsonValue::Undefined);
        return b;
    }
    case od::json_type::null:
        return QJsonValue(QJsonValue::Null);
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

struct TReader::TState {
    QByteArray Utf8; // the text, followed by the padding simdjson reads past the end
    od::parser Parser;
    od::document Document;
};

struct TValue::TImpl {
    od::value &Value;
};

TReader::TReader(QString text) : FState(std::make_unique<TState>())
{
    QByteArray &utf8 = FState->Utf8;
    utf8 = text.toUtf8();
    text = QString(); // a 16 MB document is 32 MB as text
    // QJsonDocument skips one byte order mark before the text; simdjson does not.
    qsizetype start = 0;
    if (utf8.startsWith(QByteArrayView(kByteOrderMark.data(), qsizetype(kByteOrderMark.size()))))
        start = qsizetype(kByteOrderMark.size());
    const qsizetype length = utf8.size() - start;
    utf8.resize(utf8.size() + qsizetype(simdjson::SIMDJSON_PADDING), '\0');
    const char *begin = utf8.constData() + start;
    if (FState->Parser.iterate(begin, size_t(length), size_t(length) + simdjson::SIMDJSON_PADDING)
            .get(FState->Document))
        return;

    od::document &doc = FState->Document;
    od::json_type type;
    if (doc.type().get(type) || (type != od::json_type::object && type != od::json_type::array))
        return; // QJsonDocument takes only an object or an array at the top
    od::value root;
    if (doc.get_value().get(root) || Check(root, 1))
        return;
    if (!doc.current_location().error())
        return; // more after the top-level value
    FRoot = type == od::json_type::object ? TRoot::Object : TRoot::Array;
}

TReader::~TReader() = default;

namespace {
void Undefine(std::span<const TWanted> wanted)
{
    for (const TWanted &w : wanted)
        if (w.Value)
            *w.Value = QJsonValue(QJsonValue::Undefined);
}
} // namespace

void TReader::ReadRoot(std::span<const TWanted> wanted)
{
    FRootMembers.clear();
    Undefine(wanted);
    if (!IsObject())
        return;
    od::document &doc = FState->Document;
    doc.rewind();
    od::object root;
    if (doc.get_object().get(root))
        return;
    qsizetype position = 0;
    for (auto member : root) {
        od::field field;
        if (std::move(member).get(field))
            return;
        const std::string_view key = KeyBytes(field);
        for (const TWanted &w : wanted) {
            if (!SameKey(key, w.Key))
                continue;
            if (w.Value)
                *w.Value = ToJsonValue(field.value());
            const QString name = w.Key;
            bool known = false;
            for (auto &[k, at] : FRootMembers)
                if (k == name) {
                    at = position;
                    known = true;
                }
            if (!known)
                FRootMembers.emplace_back(name, position);
            break;
        }
        ++position;
    }
}

bool TReader::VisitRoot(QLatin1StringView key, const std::function<void(TValue &)> &visit)
{
    qsizetype target = -1;
    for (const auto &[k, at] : FRootMembers)
        if (k == key)
            target = at;
    if (target < 0)
        return false;
    od::document &doc = FState->Document;
    doc.rewind();
    od::object root;
    if (doc.get_object().get(root))
        return false;
    qsizetype position = 0;
    for (auto member : root) {
        od::field field;
        if (std::move(member).get(field))
            return false;
        if (position++ == target) {
            TValue::TImpl impl{field.value()};
            TValue value(impl);
            visit(value);
            return true;
        }
    }
    return false;
}

QJsonValue TValue::Scalar()
{
    return ToJsonValue(F.Value);
}

void TValue::Members(const std::function<bool(const QString &, TValue &)> &visit)
{
    if (!IsObject())
        return;
    od::object object;
    if (F.Value.get_object().get(object))
        return;
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field))
            return;
        const char *raw = field.key().raw();
        const QString key = Decode(KeyBytes(field), HasEscape(raw));
        TImpl impl{field.value()};
        TValue value(impl);
        if (!visit(key, value))
            return;
    }
}

bool TReader::VisitRoot(const std::function<void(TValue &)> &visit)
{
    if (!Valid())
        return false;
    od::document &doc = FState->Document;
    doc.rewind();
    od::value root;
    if (doc.get_value().get(root))
        return false;
    TValue::TImpl impl{root};
    TValue value(impl);
    visit(value);
    return true;
}

bool TValue::IsObject() const
{
    od::json_type type;
    return !F.Value.type().get(type) && type == od::json_type::object;
}

bool TValue::IsArray() const
{
    od::json_type type;
    return !F.Value.type().get(type) && type == od::json_type::array;
}

void TValue::Elements(const std::function<bool(TValue &)> &visit)
{
    if (!IsArray())
        return;
    od::array array;
    if (F.Value.get_array().get(array))
        return;
    for (auto element : array) {
        od::value v;
        if (std::move(element).get(v))
            return;
        TImpl impl{v};
        TValue value(impl);
        if (!visit(value))
            return;
    }
}

void TValue::Read(std::span<const TWanted> wanted)
{
    Undefine(wanted);
    if (!IsObject())
        return;
    od::object object;
    if (F.Value.get_object().get(object))
        return;
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field))
            return;
        const std::string_view key = KeyBytes(field);
        for (const TWanted &w : wanted) {
            if (w.Value && SameKey(key, w.Key)) {
                *w.Value = ToJsonValue(field.value());
                break;
            }
        }
    }
}

} // namespace vantor::json
