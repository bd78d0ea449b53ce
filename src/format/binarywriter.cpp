// Writer of the binary component stream: writes the tree exactly as it stands, refusing what the
// binary form cannot carry (so a written stream always reads back to the same tree).
#include "format/binaryformat.h"

namespace vantor::skin {

namespace {

// Thrown by every check in Writer and caught only in WriteBinary.
struct Refusal {
    QString reason;
};

// Appends to out in exactly the order the reader consumes, and applies the same depth limit and
// the same budget costs, so anything the reader would refuse is refused here first.
class Writer {
public:
    QByteArray out;
    TreeBudget FBudget;

    void object(const Object &o, int depth)
    {
        checkDepth(depth);
        charge(TreeCost::kObject);
        // The flags must fit in the low nibble of the prefix byte.
        if (o.flags > 0x0F)
            refuse(QStringLiteral("object flags %1 do not fit the prefix byte").arg(o.flags));
        // If the flag and the value disagreed, the reader would read a child position that was
        // never written, or skip one that was.
        if (bool(o.flags & Object::ffChildPos) != o.childPos.has_value())
            refuse(QStringLiteral("object %1: child position and its flag disagree").arg(QString::fromLatin1(o.name)));
        // For example, flags 0 with explicitPrefix writes the single byte 0xF0, and flags 2 writes
        // 0xF2.
        if (o.flags != 0 || o.explicitPrefix) {
            out.append(char(0xF0 | o.flags));
            if (o.childPos) {
                if (!isSmallInteger(*o.childPos))
                    refuse(QStringLiteral("child position is not a vaInt8/16/32 integer"));
                value(*o.childPos, depth + 1);
            }
        }
        if (o.className.isEmpty())
            refuse(QStringLiteral("empty class name"));
        // Without a prefix, a length byte of 0xF0 or more would read back as a prefix.
        if (o.flags == 0 && !o.explicitPrefix && o.className.size() >= 0xF0)
            refuse(QStringLiteral("class name of 240 bytes or more needs an object prefix"));
        shortString(o.className, "class name");
        shortString(o.name, "object name");
        properties(o.properties, depth);
        for (const Object &child : o.children)
            object(child, depth + 1);
        // Ends the child list; properties() has already written its own terminator.
        out.append('\0');
    }

private:
    [[noreturn]] static void refuse(const QString &reason) { throw Refusal{reason}; }

    // Bounded like the reader, so that whatever is written reads back.
    void charge(qint64 bytes)
    {
        if (!FBudget.Charge(bytes))
            refuse(TreeBudget::Refusal());
    }

    static void checkDepth(int depth)
    {
        if (depth > kMaxNesting)
            refuse(QStringLiteral("nesting deeper than %1 levels").arg(kMaxNesting));
    }

    static bool isSmallInteger(const Value &v)
    {
        return v.type == ValueType::vaInt8 || v.type == ValueType::vaInt16 || v.type == ValueType::vaInt32;
    }

    // An empty name would write a zero length byte, which the reader takes as the end of the list,
    // so empty names are refused.
    void properties(const std::vector<Property> &props, int depth)
    {
        for (const Property &p : props) {
            charge(TreeCost::kProperty);
            if (p.name.isEmpty())
                refuse(QStringLiteral("empty property name"));
            shortString(p.name, "property name");
            value(p.value, depth + 1);
        }
        out.append('\0');
    }

    void shortString(const QByteArray &s, const char *what)
    {
        if (s.size() > 255)
            refuse(QStringLiteral("%1 longer than 255 bytes").arg(QLatin1String(what)));
        // For example, "Form" is written as 0x04 followed by its four bytes.
        out.append(char(s.size()));
        out.append(s);
    }

    // A signed T is sign-extended into u, and the low byte goes out first. For example, qint16(-2)
    // is written as 0xFE 0xFF.
    template <typename T> void little(T v)
    {
        auto u = static_cast<quint64>(v);
        for (size_t i = 0; i < sizeof(T); ++i, u >>= 8)
            out.append(char(u & 0xFF));
    }

    // Lengths above 0x7FFFFFFF are refused before the cast to quint32.
    void length(qsizetype n)
    {
        if (n > 0x7FFFFFFF)
            refuse(QStringLiteral("value longer than 2 GiB"));
        little(quint32(n));
    }

    // The raw bytes must be exactly the type's size; they are copied unchanged, so the value reads
    // back bit for bit.
    void rawFloat(const Value &v, qsizetype size)
    {
        if (v.raw.size() != size)
            refuse(QStringLiteral("%1 needs %2 raw bytes, has %3")
                       .arg(QLatin1String(ValueTypeName(v.type)))
                       .arg(size)
                       .arg(v.raw.size()));
        out.append(v.raw);
    }

    void checkRange(const Value &v, qint64 lo, qint64 hi)
    {
        if (v.integer < lo || v.integer > hi)
            refuse(QStringLiteral("%1 does not fit %2").arg(v.integer).arg(QLatin1String(ValueTypeName(v.type))));
    }

    void value(const Value &v, int depth)
    {
        checkDepth(depth);
        charge(TreeCost::kValue);
        if (static_cast<int>(v.type) > kLastValueType)
            refuse(QStringLiteral("unknown value type %1").arg(int(v.type)));
        out.append(char(v.type));
        switch (v.type) {
        case ValueType::vaNull:
        case ValueType::vaFalse:
        case ValueType::vaTrue:
        case ValueType::vaNil:
            break;
        case ValueType::vaList:
            for (const Value &e : v.list) {
                // vaNull is written as a zero byte, which is the list terminator, so it cannot
                // appear inside a list.
                if (e.type == ValueType::vaNull)
                    refuse(QStringLiteral("vaNull inside a list would end it"));
                value(e, depth + 1);
            }
            out.append('\0');
            break;
        case ValueType::vaInt8:
            // These range checks make the narrowing casts below lossless. For example, 200 as
            // vaInt8 is refused instead of being written as -56.
            checkRange(v, -128, 127);
            little(qint8(v.integer));
            break;
        case ValueType::vaInt16:
            checkRange(v, -32768, 32767);
            little(qint16(v.integer));
            break;
        case ValueType::vaInt32:
            checkRange(v, -2147483648LL, 2147483647LL);
            little(qint32(v.integer));
            break;
        case ValueType::vaInt64:
        case ValueType::vaCurrency:
            little(qint64(v.integer));
            break;
        case ValueType::vaExtended:
            rawFloat(v, 10);
            break;
        case ValueType::vaSingle:
            rawFloat(v, 4);
            break;
        case ValueType::vaDate:
        case ValueType::vaDouble:
            rawFloat(v, 8);
            break;
        case ValueType::vaString:
        case ValueType::vaIdent:
            shortString(v.bytes, ValueTypeName(v.type));
            break;
        case ValueType::vaLString:
        case ValueType::vaUTF8String:
        case ValueType::vaBinary:
            length(v.bytes.size());
            out.append(v.bytes);
            break;
        case ValueType::vaWString:
            // The length counts UTF-16 code units, and each unit is written as two little-endian
            // bytes.
            length(v.wide.size());
            for (QChar c : v.wide)
                little(quint16(c.unicode()));
            break;
        case ValueType::vaSet:
            for (const QByteArray &e : v.set) {
                // An empty element would write a zero length byte, which ends the set when read
                // back.
                if (e.isEmpty())
                    refuse(QStringLiteral("empty set element would end the set"));
                charge(TreeCost::kSetElement);
                shortString(e, "set element");
            }
            out.append('\0');
            break;
        case ValueType::vaCollection:
            // Each item is written as an optional small-integer order, then a vaList byte, then
            // its properties with their terminator, which is the shape readValue expects.
            for (const CollectionItem &item : v.items) {
                if (item.order) {
                    if (!isSmallInteger(*item.order))
                        refuse(QStringLiteral("collection item order is not a vaInt8/16/32 integer"));
                    value(*item.order, depth + 1);
                }
                // Mirrors the reader, which checks the item's level before reading its properties.
                checkDepth(depth + 1);
                charge(TreeCost::kItem);
                out.append(char(ValueType::vaList));
                properties(item.properties, depth + 1);
            }
            out.append('\0');
            break;
        }
    }
};

} // namespace

// Writes the signature and then the root at depth 0. On Refusal the partial output is dropped, the
// reason is stored when error is non-null, and nullopt is returned.
std::optional<QByteArray> WriteBinary(const Object &root, QString *error)
{
    Writer w;
    w.out.append(kStreamSignature, kSignatureSize);
    try {
        w.object(root, 0);
    } catch (const Refusal &r) {
        if (error)
            *error = r.reason;
        return std::nullopt;
    }
    return std::move(w.out);
}

} // namespace vantor::skin
