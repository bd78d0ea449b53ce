/*
 * Implements the value and object types of the component-stream tree. Factories pick the value
 * type the binary form would use, typed readers return nullopt for any other type, and equality
 * compares stored bytes. Float values keep their raw stream bytes: RawOf and FromRaw copy host
 * memory, and Extended goes through the 10-byte converter. A value read from a stream and written
 * back therefore keeps its exact bytes, and readers decode them only on request.
 */
#include "format/objecttree.h"

#include "format/extended.h"
#include "platform/codepage.h"

#include <QStringDecoder>

#include <cstring>
#include <limits>

namespace vantor::skin {

namespace {

template <typename T> QByteArray RawOf(T v)
{
    QByteArray raw(sizeof(T), '\0');
    std::memcpy(raw.data(), &v, sizeof(T)); // little-endian hosts only, as the stream itself
    return raw;
}

// A block whose size differs from T yields nullopt, so a vaDouble holding 4 bytes does not read as
// garbage.
template <typename T> std::optional<T> FromRaw(const QByteArray &raw)
{
    if (raw.size() != static_cast<qsizetype>(sizeof(T)))
        return std::nullopt;
    T v;
    std::memcpy(&v, raw.constData(), sizeof(T));
    return v;
}

// True when a high surrogate is not directly followed by a low one, or when a low surrogate stands
// alone. A valid pair is skipped as one unit. Lone surrogates cannot be encoded faithfully in
// UTF-8, which is why Text keeps such text as vaWString.
bool HasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return true;
        }
        if (c.isLowSurrogate())
            return true;
    }
    return false;
}

} // namespace

const char *ValueTypeName(ValueType type)
{
    static const char *const names[] = {"vaNull",    "vaList",  "vaInt8",       "vaInt16",  "vaInt32",    "vaExtended",
                                        "vaString",  "vaIdent", "vaFalse",      "vaTrue",   "vaBinary",   "vaSet",
                                        "vaLString", "vaNil",   "vaCollection", "vaSingle", "vaCurrency", "vaDate",
                                        "vaWString", "vaInt64", "vaUTF8String", "vaDouble"};
    const int i = static_cast<int>(type);
    // The enum's underlying type is unsigned, so only values above kLastValueType, such as 22,
    // need guarding. They get "va?" instead of an index past the table.
    return i <= kLastValueType ? names[i] : "va?";
}

// Each range is tried from narrow to wide. For example, 200 misses vaInt8 and becomes vaInt16, and
// 70000 becomes vaInt32.
Value Value::Integer(qint64 v)
{
    if (v >= -128 && v <= 127)
        return IntegerOf(ValueType::vaInt8, v);
    if (v >= -32768 && v <= 32767)
        return IntegerOf(ValueType::vaInt16, v);
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
        return IntegerOf(ValueType::vaInt32, v);
    return IntegerOf(ValueType::vaInt64, v);
}

// A non-integer type, or a value out of range for the type (IntegerOf(vaInt8, 300)), leaves r as
// the default vaNull value with integer 0.
Value Value::IntegerOf(ValueType type, qint64 v)
{
    Value r;
    bool fits = false;
    switch (type) {
    case ValueType::vaInt8:
        fits = v >= -128 && v <= 127;
        break;
    case ValueType::vaInt16:
        fits = v >= -32768 && v <= 32767;
        break;
    case ValueType::vaInt32:
        fits = v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
        break;
    case ValueType::vaInt64:
        fits = true;
        break;
    default:
        break;
    }
    if (fits) {
        r.type = type;
        r.integer = v;
    }
    return r;
}

Value Value::Boolean(bool v)
{
    Value r;
    r.type = v ? ValueType::vaTrue : ValueType::vaFalse;
    return r;
}

Value Value::Nil()
{
    Value r;
    r.type = ValueType::vaNil;
    return r;
}

Value Value::Null()
{
    return Value();
}

Value Value::Ident(const QByteArray &name)
{
    Value r;
    r.type = ValueType::vaIdent;
    r.bytes = name;
    return r;
}

// Pure ASCII has the same bytes in Latin-1, so it goes through AnsiString. Other text becomes
// UTF-8 only when that is strictly shorter than UTF-16 at 2 bytes per code unit. "é" needs 2 UTF-8
// bytes against 2, so it becomes vaWString. "aé" needs 3 against 4, so it becomes vaUTF8String.
Value Value::Text(QStringView text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() > 127) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return AnsiString(text.toLatin1());
    if (HasLoneSurrogate(text))
        return WString(text.toString());
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() < text.size() * 2) {
        Value r;
        r.type = ValueType::vaUTF8String;
        r.bytes = std::move(utf8);
        return r;
    }
    return WString(text.toString());
}

Value Value::Text(const QString &text)
{
    return Text(QStringView(text));
}

Value Value::AnsiString(const QByteArray &ansi)
{
    Value r;
    // The length is counted in bytes of the ANSI form: 255 bytes stay vaString and 256 become
    // vaLString.
    r.type = ansi.size() > 255 ? ValueType::vaLString : ValueType::vaString;
    r.bytes = ansi;
    return r;
}

Value Value::WString(const QString &text)
{
    Value r;
    r.type = ValueType::vaWString;
    r.wide = text;
    return r;
}

Value Value::Utf8String(const QString &text)
{
    Value r;
    r.type = ValueType::vaUTF8String;
    r.bytes = text.toUtf8();
    return r;
}

Value Value::Binary(const QByteArray &data)
{
    Value r;
    r.type = ValueType::vaBinary;
    r.bytes = data;
    return r;
}

Value Value::Set(const QList<QByteArray> &elements)
{
    Value r;
    r.type = ValueType::vaSet;
    r.set = elements;
    return r;
}

Value Value::List(std::vector<Value> values)
{
    Value r;
    r.type = ValueType::vaList;
    r.list = std::move(values);
    return r;
}

Value Value::Collection(std::vector<CollectionItem> items)
{
    Value r;
    r.type = ValueType::vaCollection;
    r.items = std::move(items);
    return r;
}

Value Value::Extended(long double v)
{
    Value r;
    r.type = ValueType::vaExtended;
    r.raw = LongDoubleToExtended(v);
    return r;
}

namespace {
// A float value kept as the bytes it has in the stream.
template <typename T> Value RawFloat(ValueType type, T v)
{
    Value r;
    r.type = type;
    r.raw = RawOf(v);
    return r;
}
} // namespace

Value Value::Single(float v)
{
    return RawFloat(ValueType::vaSingle, v);
}
Value Value::Double(double v)
{
    return RawFloat(ValueType::vaDouble, v);
}
Value Value::Date(double v)
{
    return RawFloat(ValueType::vaDate, v);
}

// The argument is already scaled, so 1.5 is passed as 15000, and toLongDouble divides by 10000
// again.
Value Value::Currency(qint64 rawUnits)
{
    Value r;
    r.type = ValueType::vaCurrency;
    r.integer = rawUnits;
    return r;
}

bool Value::isInteger() const
{
    return type == ValueType::vaInt8 || type == ValueType::vaInt16 || type == ValueType::vaInt32 ||
           type == ValueType::vaInt64;
}

bool Value::isFloat() const
{
    return type == ValueType::vaExtended || type == ValueType::vaSingle || type == ValueType::vaDouble ||
           type == ValueType::vaDate || type == ValueType::vaCurrency;
}

bool Value::isText() const
{
    return type == ValueType::vaString || type == ValueType::vaLString || type == ValueType::vaWString ||
           type == ValueType::vaUTF8String;
}

// vaCurrency also keeps its count in integer, but it is not an integer type, so it yields nullopt
// here.
std::optional<qint64> Value::toInteger() const
{
    if (!isInteger())
        return std::nullopt;
    return integer;
}

std::optional<long double> Value::toLongDouble() const
{
    switch (type) {
    case ValueType::vaExtended:
        // The size is checked here because ExtendedToLongDouble returns 0 for a wrong-sized block,
        // which would look like a real zero.
        if (raw.size() != 10)
            return std::nullopt;
        return ExtendedToLongDouble(raw);
    case ValueType::vaSingle:
        if (auto v = FromRaw<float>(raw))
            return *v;
        return std::nullopt;
    case ValueType::vaDouble:
    case ValueType::vaDate:
        if (auto v = FromRaw<double>(raw))
            return *v;
        return std::nullopt;
    case ValueType::vaCurrency:
        // For example, integer 12345 reads as 1.2345.
        return static_cast<long double>(integer) / 10000;
    default:
        if (isInteger())
            return static_cast<long double>(integer);
        return std::nullopt;
    }
}

std::optional<double> Value::toDouble() const
{
    if (auto v = toLongDouble())
        return static_cast<double>(*v);
    return std::nullopt;
}

std::optional<QString> Value::toText() const
{
    switch (type) {
    case ValueType::vaString:
    case ValueType::vaLString:
        return platform::FromAnsi(bytes);
    case ValueType::vaUTF8String:
        return QString::fromUtf8(bytes);
    case ValueType::vaWString:
        return wide;
    default:
        return std::nullopt;
    }
}

std::optional<bool> Value::toBoolean() const
{
    if (type == ValueType::vaTrue)
        return true;
    if (type == ValueType::vaFalse)
        return false;
    return std::nullopt;
}

bool Value::operator==(const Value &other) const
{
    // Every member is compared, including the ones the type leaves unused. Factories leave those
    // members at their defaults. Floats compare by raw bytes, so 0.0 and -0.0 differ, while two
    // NaNs with the same bytes are equal.
    return type == other.type && integer == other.integer && bytes == other.bytes && raw == other.raw &&
           wide == other.wide && set == other.set && list == other.list && items == other.items;
}

// A linear scan that returns the first match. Dotted names compare as whole strings, so "Font"
// does not match "Font.Name".
const Value *Object::property(QByteArrayView propertyName) const
{
    for (const Property &p : properties) {
        if (p.name == propertyName)
            return &p.value;
    }
    return nullptr;
}

} // namespace vantor::skin
