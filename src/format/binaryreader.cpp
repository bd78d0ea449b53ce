// Reader of the binary component stream. All input goes through Cursor, which checks each read
// against the bytes that remain; a failed check throws Damage, which the entry points turn into
// a StreamError. Nothing is allocated before its length has been checked against the input.
#include "format/binaryformat.h"

#include <cstring>

namespace vantor::skin {

namespace {

// A list, set, collection or property list ends with this byte (vaNull / empty name).
constexpr quint8 kEndOfList = 0;
// An object starts with a prefix byte only when its high nibble is all ones, and the low nibble
// then carries the flags. For example, 0xF2 gives flags 2 and 0xF0 gives flags 0 with
// explicitPrefix set.
constexpr quint8 kPrefixMask = 0xF0;
// Float-like values are kept as raw bytes of these sizes and are never decoded here.
constexpr int kFloatSize = 4;
constexpr int kDoubleSize = 8;
constexpr int kExtendedSize = 10;

// Only Cursor::fail throws this, and only VisitBinary catches it, where it becomes a StreamError
// with the same offset and reason.
struct Damage {
    qint64 offset;
    QString reason;
};

// Tracks a read position over a view that it does not own. take returns pointers into that view,
// so the input must outlive the cursor and anything still holding those pointers.
class Cursor {
public:
    explicit Cursor(QByteArrayView data) : FData(data) {}

    qsizetype pos() const { return FPos; }
    qsizetype remaining() const { return FData.size() - FPos; }

    [[noreturn]] void fail(qsizetype at, const QString &reason) const { throw Damage{at, reason}; }

    // The single accessor: n bytes at the cursor, or Damage.
    const char *take(qsizetype n, const char *what)
    {
        // FPos only ever advances by amounts that passed this check, so remaining() is never
        // negative and the comparison cannot wrap. For example, with 4 bytes left, take(8,
        // "vaInt64") fails at the current offset with "vaInt64 needs 8 bytes, 4 left".
        if (n < 0 || n > remaining())
            fail(FPos, QStringLiteral("%1 needs %2 bytes, %3 left").arg(QLatin1String(what)).arg(n).arg(remaining()));
        const char *p = FData.data() + FPos;
        FPos += n;
        return p;
    }

    // Goes through take so that peeking at the end of input throws exactly as a read would, then
    // steps back one byte.
    quint8 peek(const char *what)
    {
        const char *p = take(1, what);
        --FPos;
        return static_cast<quint8>(*p);
    }
    quint8 u8(const char *what) { return static_cast<quint8>(*take(1, what)); }

    // Builds the value from the highest byte down, so p[0] ends up least significant. For example,
    // the bytes 0x34 0x12 read as qint16 give 0x1234. The cast to a signed T keeps the sign, so
    // the byte 0xFF read as qint8 gives -1.
    template <typename T> T little(const char *what)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(take(sizeof(T), what));
        quint64 v = 0;
        for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return static_cast<T>(v);
    }

    // The length is checked before the QByteArray is built, so a huge length declared in the
    // stream fails without allocating anything, and the error reports the offset where the data
    // would start.
    QByteArray bytes(qint64 n, const char *what)
    {
        const qsizetype at = FPos;
        if (n < 0 || n > remaining())
            fail(at, QStringLiteral("%1 of %2 bytes runs past the end (%3 left)")
                         .arg(QLatin1String(what))
                         .arg(n)
                         .arg(remaining()));
        return QByteArray(take(n, what), n);
    }

    // One length byte, then that many bytes.
    QByteArray shortString(const char *what)
    {
        // The length is a single byte, so a short string holds 0 to 255 bytes.
        const quint8 n = u8(what);
        return bytes(n, what);
    }

private:
    QByteArrayView FData;
    qsizetype FPos = 0;
};

// Recursive descent over the stream. Objects are reported to the visitor as they are parsed, and
// every object, property, value, set element and collection item is charged to one TreeBudget,
// which caps the size of the whole tree.
class Reader {
public:
    Reader(QByteArrayView stream, StreamVisitor &visitor) : FIn(stream), FVisitor(visitor) {}

    void run()
    {
        // A stream shorter than the signature fails inside take; a wrong signature is reported at
        // offset 0.
        const char *sig = FIn.take(kSignatureSize, "signature");
        if (std::memcmp(sig, kStreamSignature, kSignatureSize) != 0)
            FIn.fail(0, QStringLiteral("no \"TPF0\" signature"));
        readObject(0, true);
    }

private:
    // Every caller charges before reading the item, so a refusal comes before that item is built.
    void charge(qsizetype at, qint64 bytes)
    {
        if (!FBudget.Charge(bytes))
            FIn.fail(at, TreeBudget::Refusal());
    }

    void checkDepth(int depth, qsizetype at)
    {
        if (depth > kMaxNesting)
            FIn.fail(at, QStringLiteral("nesting deeper than %1 levels").arg(kMaxNesting));
    }

    // Reads an optional prefix with an optional child position, then the class name and object
    // name, then properties and children; each of the two lists ends with a zero byte.
    void readObject(int depth, bool report)
    {
        const qsizetype start = FIn.pos();
        checkDepth(depth, start);
        charge(start, TreeCost::kObject);
        Object header;
        const quint8 first = FIn.peek("object");
        // Names are length-prefixed, so a first byte of 0xF0–0xFF is always taken as a prefix. The
        // writer refuses unprefixed class names of 240 bytes or more to keep this unambiguous.
        if ((first & kPrefixMask) == kPrefixMask) {
            FIn.u8("object prefix");
            header.flags = first & 0x0F;
            // This keeps a bare 0xF0 prefix, one with no flags, apart from having no prefix at
            // all, so the writer can reproduce it.
            header.explicitPrefix = header.flags == 0;
            if (header.flags & Object::ffChildPos) {
                const qsizetype at = FIn.pos();
                Value pos = readValue(depth + 1);
                // The child position is read as a full value, but only the three small integer
                // types are accepted.
                if (pos.type != ValueType::vaInt8 && pos.type != ValueType::vaInt16 && pos.type != ValueType::vaInt32)
                    FIn.fail(at, QStringLiteral("child position is %1, not an integer")
                                     .arg(QLatin1String(ValueTypeName(pos.type))));
                header.childPos = std::move(pos);
            }
        }
        const qsizetype classAt = FIn.pos();
        header.className = FIn.shortString("class name");
        // Because a class name is never empty, an object never starts with a zero byte, which is
        // what lets a zero byte end the child list.
        if (header.className.isEmpty())
            FIn.fail(classAt, QStringLiteral("empty class name"));
        header.name = FIn.shortString("object name");

        // When the visitor declines an object, or its parent was not reported, the object and its
        // whole subtree are still parsed and checked but not passed on.
        report = report && FVisitor.beginObject(header, depth);
        // Peeks so that the zero terminator is left in place and consumed only after the loop.
        while (FIn.peek("property list") != kEndOfList) {
            charge(FIn.pos(), TreeCost::kProperty);
            Property p;
            p.name = FIn.shortString("property name");
            p.value = readValue(depth + 1);
            if (report)
                FVisitor.property(std::move(p));
        }
        FIn.u8("end of properties");
        // Each child goes one level deeper, and checkDepth at its start enforces kMaxNesting.
        while (FIn.peek("child list") != kEndOfList)
            readObject(depth + 1, report);
        FIn.u8("end of children");
        // endObject is called only for an object whose beginObject was reported. On Damage,
        // objects still open never get endObject; TreeBuilder::finish deals with them.
        if (report)
            FVisitor.endObject();
    }

    // Reads the same name/value pairs as an object's property list, but collects them into a
    // vector. The caller has already consumed the item's vaList byte.
    std::vector<Property> readItemProperties(int depth)
    {
        std::vector<Property> props;
        while (FIn.peek("item properties") != kEndOfList) {
            charge(FIn.pos(), TreeCost::kProperty);
            Property p;
            p.name = FIn.shortString("property name");
            p.value = readValue(depth + 1);
            props.push_back(std::move(p));
        }
        FIn.u8("end of item");
        return props;
    }

    Value readValue(int depth)
    {
        const qsizetype at = FIn.pos();
        checkDepth(depth, at);
        charge(at, TreeCost::kValue);
        const quint8 t = FIn.u8("value type");
        // A type byte above kLastValueType is rejected before the cast below.
        if (t > kLastValueType)
            FIn.fail(at, QStringLiteral("unknown value type %1").arg(t));
        Value v;
        v.type = static_cast<ValueType>(t);
        switch (v.type) {
        case ValueType::vaNull:
        case ValueType::vaFalse:
        case ValueType::vaTrue:
        case ValueType::vaNil:
            break;
        case ValueType::vaList:
            // The list ends at a zero byte, which is also the vaNull type, so vaNull can never be
            // a list element; the writer refuses it.
            while (FIn.peek("list") != kEndOfList)
                v.list.push_back(readValue(depth + 1));
            FIn.u8("end of list");
            break;
        case ValueType::vaInt8:
            v.integer = FIn.little<qint8>("vaInt8");
            break;
        case ValueType::vaInt16:
            v.integer = FIn.little<qint16>("vaInt16");
            break;
        case ValueType::vaInt32:
            v.integer = FIn.little<qint32>("vaInt32");
            break;
        case ValueType::vaInt64:
            v.integer = FIn.little<qint64>("vaInt64");
            break;
        case ValueType::vaCurrency:
            // The currency value is kept as its raw 64-bit integer, without scaling.
            v.integer = FIn.little<qint64>("vaCurrency");
            break;
        case ValueType::vaExtended:
            v.raw = FIn.bytes(kExtendedSize, "vaExtended");
            break;
        case ValueType::vaSingle:
            v.raw = FIn.bytes(kFloatSize, "vaSingle");
            break;
        case ValueType::vaDate:
        case ValueType::vaDouble:
            v.raw = FIn.bytes(kDoubleSize, ValueTypeName(v.type));
            break;
        case ValueType::vaString:
        case ValueType::vaIdent:
            v.bytes = FIn.shortString(ValueTypeName(v.type));
            break;
        case ValueType::vaLString:
        case ValueType::vaUTF8String:
        case ValueType::vaBinary: {
            // The 32-bit length is read unsigned, and bytes() checks it against the remaining
            // input before allocating.
            const quint32 n = FIn.little<quint32>("length");
            v.bytes = FIn.bytes(n, ValueTypeName(v.type));
            break;
        }
        case ValueType::vaWString: {
            const qsizetype lengthAt = FIn.pos();
            const quint32 n = FIn.little<quint32>("length");
            // The length is doubled in 64 bits so that n = 0xFFFFFFFF cannot overflow. The check
            // comes before resize, so no string is allocated for more characters than the input
            // holds.
            if (qint64(n) * 2 > FIn.remaining())
                FIn.fail(lengthAt, QStringLiteral("vaWString of %1 characters runs past the end (%2 bytes left)")
                                       .arg(n)
                                       .arg(FIn.remaining()));
            const auto *p = reinterpret_cast<const unsigned char *>(FIn.take(qsizetype(n) * 2, "vaWString"));
            v.wide.resize(n);
            for (quint32 i = 0; i < n; ++i)
                v.wide[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
            break;
        }
        case ValueType::vaSet:
            // An empty element ends the set. The charge comes after the emptiness test, so the
            // terminator is not charged.
            for (;;) {
                const qsizetype elementAt = FIn.pos();
                QByteArray element = FIn.shortString("set element");
                if (element.isEmpty())
                    break;
                charge(elementAt, TreeCost::kSetElement);
                v.set.push_back(std::move(element));
            }
            break;
        case ValueType::vaCollection:
            while (FIn.peek("collection") != kEndOfList) {
                charge(FIn.pos(), TreeCost::kItem);
                CollectionItem item;
                // The order value is optional: it is read only when the next byte names a small
                // integer type.
                const quint8 next = FIn.peek("collection item");
                if (next == quint8(ValueType::vaInt8) || next == quint8(ValueType::vaInt16) ||
                    next == quint8(ValueType::vaInt32))
                    item.order = readValue(depth + 1);
                const qsizetype listAt = FIn.pos();
                if (FIn.u8("collection item") != quint8(ValueType::vaList))
                    FIn.fail(listAt, QStringLiteral("collection item does not start with vaList"));
                // readItemProperties does not check depth itself, so the item's level is checked
                // here.
                checkDepth(depth + 1, listAt);
                item.properties = readItemProperties(depth + 1);
                v.items.push_back(std::move(item));
            }
            FIn.u8("end of collection");
            break;
        }
        return v;
    }

    Cursor FIn;
    StreamVisitor &FVisitor;
    // Each Reader has its own budget, so every VisitBinary call starts from an unspent budget.
    TreeBudget FBudget;
};

// Builds the tree; on damage the objects still open are folded into their parents, so what was
// complete stays.
class TreeBuilder : public StreamVisitor {
public:
    // Accepts every object, so the reader reports the whole tree.
    bool beginObject(const Object &header, int) override
    {
        FStack.push_back(header);
        return true;
    }
    void property(Property &&property) override { FStack.back().properties.push_back(std::move(property)); }
    void endObject() override { close(); }

    // After Damage, closes the objects still open from the innermost outward, so each is attached
    // to its parent. Returns nullopt if no object was ever begun.
    std::optional<Object> finish()
    {
        while (FStack.size() > 1)
            close();
        if (!FStack.empty()) {
            FRoot = std::move(FStack.back());
            FStack.clear();
        }
        return std::move(FRoot);
    }

private:
    // Pops the innermost open object and hands it to its parent, or makes it the root when nothing
    // else is open.
    void close()
    {
        Object done = std::move(FStack.back());
        FStack.pop_back();
        if (FStack.empty())
            FRoot = std::move(done);
        else
            FStack.back().children.push_back(std::move(done));
    }

    std::vector<Object> FStack;
    std::optional<Object> FRoot;
};

} // namespace

QString TreeBudget::Refusal()
{
    return QStringLiteral("the objects and values need more than %1 MiB of memory").arg(kMaxTreeBytes / (1024 * 1024));
}

QString StreamError::toString() const
{
    return QStringLiteral("offset %1: %2").arg(offset).arg(reason);
}

// Catches only Damage, so exceptions thrown by the visitor propagate. Returns nullopt when the
// whole stream was read.
std::optional<StreamError> VisitBinary(QByteArrayView stream, StreamVisitor &visitor)
{
    try {
        Reader(stream, visitor).run();
    } catch (const Damage &d) {
        return StreamError{d.offset, d.reason};
    }
    return std::nullopt;
}

ReadResult ReadBinary(QByteArrayView stream)
{
    TreeBuilder builder;
    ReadResult result;
    result.error = VisitBinary(stream, builder);
    // finish runs even when the stream was damaged, so the result can hold both an error and a
    // partial root.
    result.root = builder.finish();
    return result;
}

} // namespace vantor::skin
