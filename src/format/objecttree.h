#pragma once
// The class-agnostic object tree of a component stream: what the toolkit's form resources hold,
// independent of which classes they name. The tree keeps every detail of the binary form (value
// types, integer widths, raw float bytes, object prefixes), so binary -> tree -> binary gives the
// same bytes. Widgets are created from it elsewhere; nothing here knows any class.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace vantor::skin {

// Value type bytes of the binary form, numbered as the toolkit numbers them.
enum class ValueType : quint8 {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};
inline constexpr int kLastValueType = 21;

// Name of a value type as the toolkit spells it ("vaInt8"); "va?" for anything else.
const char *ValueTypeName(ValueType type);

struct Property;
struct CollectionItem;

// One property value. Which members are used depends on `type`:
//   vaInt8/16/32/64          integer
//   vaCurrency               integer (the raw 64-bit count of 1/10000 units)
//   vaSingle/Double/Date     raw: 4/8/8 little-endian bytes of the IEEE value
//   vaExtended               raw: the 10 bytes of the 80-bit extended value
//   vaString/LString         bytes: text in the ANSI code page
//   vaUTF8String             bytes: UTF-8 text
//   vaIdent                  bytes: the identifier
//   vaBinary                 bytes: the data
//   vaWString                wide: UTF-16 text (code units kept as they are, lone surrogates too)
//   vaSet                    set: element names
//   vaList                   list
//   vaCollection             items
//   vaNull/False/True/Nil    nothing
class Value {
public:
    ValueType type = ValueType::vaNull;
    qint64 integer = 0;
    QByteArray bytes;
    QByteArray raw;
    QString wide;
    QList<QByteArray> set;
    std::vector<Value> list;
    std::vector<CollectionItem> items;

    // Factories. Integer() picks the smallest type as the toolkit's writer does
    // (vaInt8, vaInt16, vaInt32, else vaInt64); IntegerOf() keeps the given width and
    // returns a vaNull value when `v` does not fit it.
    static Value Integer(qint64 v);
    static Value IntegerOf(ValueType type, qint64 v);
    static Value Boolean(bool v);
    static Value Nil();
    static Value Null();
    static Value Ident(const QByteArray &name);
    // Text as the toolkit's compiler stores it: pure ASCII as vaString (vaLString above 255
    // bytes); other text as vaUTF8String, or vaWString when that is shorter or the text
    // holds lone surrogates.
    static Value Text(QStringView text);
    static Value Text(const QString &text);
    static Value AnsiString(const QByteArray &ansi); // vaString, or vaLString above 255 bytes
    static Value WString(const QString &text);
    static Value Utf8String(const QString &text);
    static Value Binary(const QByteArray &data);
    static Value Set(const QList<QByteArray> &elements);
    static Value List(std::vector<Value> values);
    static Value Collection(std::vector<CollectionItem> items);
    static Value Extended(long double v);
    static Value Single(float v);
    static Value Double(double v);
    static Value Date(double v);
    static Value Currency(qint64 rawUnits); // value * 10000

    bool isInteger() const;
    bool isFloat() const; // vaExtended, vaSingle, vaDouble, vaDate, vaCurrency
    bool isText() const;  // vaString, vaLString, vaWString, vaUTF8String
    bool isIdent() const { return type == ValueType::vaIdent; }
    bool isBoolean() const { return type == ValueType::vaTrue || type == ValueType::vaFalse; }

    // Integer types only.
    std::optional<qint64> toInteger() const;
    // Float types and integers; currency as value / 10000.
    std::optional<double> toDouble() const;
    // vaExtended at full precision (as far as long double carries it); other floats widened.
    std::optional<long double> toLongDouble() const;
    // Text types decoded (vaString/vaLString through the process-wide ANSI code page).
    std::optional<QString> toText() const;
    std::optional<bool> toBoolean() const;

    // Exact equality: same type and same stored bytes.
    bool operator==(const Value &other) const;
};

struct Property {
    QByteArray name; // may be dotted ("Font.Name"): the toolkit writes nested properties so
    Value value;
    bool operator==(const Property &other) const = default;
};

struct CollectionItem {
    std::optional<Value> order; // an integer value written before the item, when there is one
    std::vector<Property> properties;
    bool operator==(const CollectionItem &other) const = default;
};

struct Object {
    // Bits of the prefix byte (0xF0 | flags) that may precede an object.
    enum Flag : quint8 { ffInherited = 0x01, ffChildPos = 0x02, ffInline = 0x04 };

    quint8 flags = 0;              // low four bits of the prefix byte
    bool explicitPrefix = false;   // prefix byte present although flags are 0 (kept for exact round trip)
    std::optional<Value> childPos; // integer, present exactly when flags has ffChildPos
    QByteArray className;
    QByteArray name;
    std::vector<Property> properties;
    std::vector<Object> children;

    bool isInherited() const { return flags & ffInherited; }
    bool isInline() const { return flags & ffInline; }
    // First property of that exact name, or nullptr.
    const Value *property(QByteArrayView propertyName) const;

    bool operator==(const Object &other) const = default;
};

} // namespace vantor::skin
