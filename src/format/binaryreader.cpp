// Reader of the binary component stream. All input goes through Cursor, which checks each read
// against the bytes that remain; a failed check throws Damage, which the entry points turn into
// a StreamError. Nothing is allocated before its length has been checked against the input.
#include "format/binaryformat.h"

#include <cstring>

namespace vantor::skin {

namespace {

// A list, set, collection or property list ends with this byte (vaNull / empty name).
constexpr quint8 kEndOfList = 0;
constexpr quint8 kPrefixMask = 0xF0;
constexpr int kFloatSize = 4;
constexpr int kDoubleSize = 8;
constexpr int kExtendedSize = 10;

struct Damage {
    qint64 offset;
    QString reason;
};

class Cursor {
public:
    explicit Cursor(QByteArrayView data) : data_(data) {}

    qsizetype pos() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }

    [[noreturn]] void fail(qsizetype at, const QString &reason) const { throw Damage{at, reason}; }

    // The single accessor: n bytes at the cursor, or Damage.
    const char *take(qsizetype n, const char *what)
    {
        if (n < 0 || n > remaining())
            fail(pos_, QStringLiteral("%1 needs %2 bytes, %3 left").arg(QLatin1String(what)).arg(n).arg(remaining()));
        const char *p = data_.data() + pos_;
        pos_ += n;
        return p;
    }

    quint8 peek(const char *what)
    {
        const char *p = take(1, what);
        --pos_;
        return static_cast<quint8>(*p);
    }
    quint8 u8(const char *what) { return static_cast<quint8>(*take(1, what)); }

    template <typename T> T little(const char *what)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(take(sizeof(T), what));
        quint64 v = 0;
        for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return static_cast<T>(v);
    }

    QByteArray bytes(qint64 n, const char *what)
    {
        const qsizetype at = pos_;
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
        const quint8 n = u8(what);
        return bytes(n, what);
    }

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
};

class Reader {
public:
    Reader(QByteArrayView stream, StreamVisitor &visitor) : in_(stream), visitor_(visitor) {}

    void run()
    {
        const char *sig = in_.take(kSignatureSize, "signature");
        if (std::memcmp(sig, kStreamSignature, kSignatureSize) != 0)
            in_.fail(0, QStringLiteral("no \"TPF0\" signature"));
        readObject(0, true);
    }

private:
    void charge(qsizetype at, qint64 bytes)
    {
        if (!budget_.Charge(bytes))
            in_.fail(at, TreeBudget::Refusal());
    }

    void checkDepth(int depth, qsizetype at)
    {
        if (depth > kMaxNesting)
            in_.fail(at, QStringLiteral("nesting deeper than %1 levels").arg(kMaxNesting));
    }

    void readObject(int depth, bool report)
    {
        const qsizetype start = in_.pos();
        checkDepth(depth, start);
        charge(start, TreeCost::kObject);
        Object header;
        const quint8 first = in_.peek("object");
        if ((first & kPrefixMask) == kPrefixMask) {
            in_.u8("object prefix");
            header.flags = first & 0x0F;
            header.explicitPrefix = header.flags == 0;
            if (header.flags & Object::ffChildPos) {
                const qsizetype at = in_.pos();
                Value pos = readValue(depth + 1);
                if (pos.type != ValueType::vaInt8 && pos.type != ValueType::vaInt16 && pos.type != ValueType::vaInt32)
                    in_.fail(at, QStringLiteral("child position is %1, not an integer")
                                     .arg(QLatin1String(ValueTypeName(pos.type))));
                header.childPos = std::move(pos);
            }
        }
        const qsizetype classAt = in_.pos();
        header.className = in_.shortString("class name");
        if (header.className.isEmpty())
            in_.fail(classAt, QStringLiteral("empty class name"));
        header.name = in_.shortString("object name");

        report = report && visitor_.beginObject(header, depth);
        while (in_.peek("property list") != kEndOfList) {
            charge(in_.pos(), TreeCost::kProperty);
            Property p;
            p.name = in_.shortString("property name");
            p.value = readValue(depth + 1);
            if (report)
                visitor_.property(std::move(p));
        }
        in_.u8("end of properties");
        while (in_.peek("child list") != kEndOfList)
            readObject(depth + 1, report);
        in_.u8("end of children");
        if (report)
            visitor_.endObject();
    }

    std::vector<Property> readItemProperties(int depth)
    {
        std::vector<Property> props;
        while (in_.peek("item properties") != kEndOfList) {
            charge(in_.pos(), TreeCost::kProperty);
            Property p;
            p.name = in_.shortString("property name");
            p.value = readValue(depth + 1);
            props.push_back(std::move(p));
        }
        in_.u8("end of item");
        return props;
    }

    Value readValue(int depth)
    {
        const qsizetype at = in_.pos();
        checkDepth(depth, at);
        charge(at, TreeCost::kValue);
        const quint8 t = in_.u8("value type");
        if (t > kLastValueType)
            in_.fail(at, QStringLiteral("unknown value type %1").arg(t));
        Value v;
        v.type = static_cast<ValueType>(t);
        switch (v.type) {
        case ValueType::vaNull:
        case ValueType::vaFalse:
        case ValueType::vaTrue:
        case ValueType::vaNil:
            break;
        case ValueType::vaList:
            while (in_.peek("list") != kEndOfList)
                v.list.push_back(readValue(depth + 1));
            in_.u8("end of list");
            break;
        case ValueType::vaInt8:
            v.integer = in_.little<qint8>("vaInt8");
            break;
        case ValueType::vaInt16:
            v.integer = in_.little<qint16>("vaInt16");
            break;
        case ValueType::vaInt32:
            v.integer = in_.little<qint32>("vaInt32");
            break;
        case ValueType::vaInt64:
            v.integer = in_.little<qint64>("vaInt64");
            break;
        case ValueType::vaCurrency:
            v.integer = in_.little<qint64>("vaCurrency");
            break;
        case ValueType::vaExtended:
            v.raw = in_.bytes(kExtendedSize, "vaExtended");
            break;
        case ValueType::vaSingle:
            v.raw = in_.bytes(kFloatSize, "vaSingle");
            break;
        case ValueType::vaDate:
        case ValueType::vaDouble:
            v.raw = in_.bytes(kDoubleSize, ValueTypeName(v.type));
            break;
        case ValueType::vaString:
        case ValueType::vaIdent:
            v.bytes = in_.shortString(ValueTypeName(v.type));
            break;
        case ValueType::vaLString:
        case ValueType::vaUTF8String:
        case ValueType::vaBinary: {
            const quint32 n = in_.little<quint32>("length");
            v.bytes = in_.bytes(n, ValueTypeName(v.type));
            break;
        }
        case ValueType::vaWString: {
            const qsizetype lengthAt = in_.pos();
            const quint32 n = in_.little<quint32>("length");
            if (qint64(n) * 2 > in_.remaining())
                in_.fail(lengthAt, QStringLiteral("vaWString of %1 characters runs past the end (%2 bytes left)")
                                       .arg(n)
                                       .arg(in_.remaining()));
            const auto *p = reinterpret_cast<const unsigned char *>(in_.take(qsizetype(n) * 2, "vaWString"));
            v.wide.resize(n);
            for (quint32 i = 0; i < n; ++i)
                v.wide[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
            break;
        }
        case ValueType::vaSet:
            for (;;) {
                const qsizetype elementAt = in_.pos();
                QByteArray element = in_.shortString("set element");
                if (element.isEmpty())
                    break;
                charge(elementAt, TreeCost::kSetElement);
                v.set.push_back(std::move(element));
            }
            break;
        case ValueType::vaCollection:
            while (in_.peek("collection") != kEndOfList) {
                charge(in_.pos(), TreeCost::kItem);
                CollectionItem item;
                const quint8 next = in_.peek("collection item");
                if (next == quint8(ValueType::vaInt8) || next == quint8(ValueType::vaInt16) ||
                    next == quint8(ValueType::vaInt32))
                    item.order = readValue(depth + 1);
                const qsizetype listAt = in_.pos();
                if (in_.u8("collection item") != quint8(ValueType::vaList))
                    in_.fail(listAt, QStringLiteral("collection item does not start with vaList"));
                checkDepth(depth + 1, listAt);
                item.properties = readItemProperties(depth + 1);
                v.items.push_back(std::move(item));
            }
            in_.u8("end of collection");
            break;
        }
        return v;
    }

    Cursor in_;
    StreamVisitor &visitor_;
    TreeBudget budget_;
};

// Builds the tree; on damage the objects still open are folded into their parents, so what was
// complete stays.
class TreeBuilder : public StreamVisitor {
public:
    bool beginObject(const Object &header, int) override
    {
        stack_.push_back(header);
        return true;
    }
    void property(Property &&property) override { stack_.back().properties.push_back(std::move(property)); }
    void endObject() override { close(); }

    std::optional<Object> finish()
    {
        while (stack_.size() > 1)
            close();
        if (!stack_.empty()) {
            root_ = std::move(stack_.back());
            stack_.clear();
        }
        return std::move(root_);
    }

private:
    void close()
    {
        Object done = std::move(stack_.back());
        stack_.pop_back();
        if (stack_.empty())
            root_ = std::move(done);
        else
            stack_.back().children.push_back(std::move(done));
    }

    std::vector<Object> stack_;
    std::optional<Object> root_;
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
    result.root = builder.finish();
    return result;
}

} // namespace vantor::skin
