// Binary component stream: exact round trip, the byte layout the toolkit uses, and damaged input.
#include "format/binaryformat.h"
#include "streamfixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantor::skin;

namespace {

// Bytes of a literal without its terminating NUL (embedded NULs kept).
template <size_t N> QByteArray B(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

QByteArray Stream(const Object &root)
{
    QString error;
    auto bytes = WriteBinary(root, &error);
    EXPECT_TRUE(bytes.has_value()) << error.toStdString();
    return bytes.value_or(QByteArray());
}

// "TPF0", object TX named "O", one property "P" whose value bytes are `value`, no children.
QByteArray OneProperty(const QByteArray &value)
{
    return B("TPF0\x02TX\x01O\x01P") + value + B("\x00\x00");
}

} // namespace

TEST(BinaryFormat, EveryValueTypeRoundTripsToTheSameBytes)
{
    const Object tree = streamtest::EveryValueTypeTree();
    const QByteArray first = Stream(tree);
    const ReadResult read = ReadBinary(first);
    ASSERT_TRUE(read.ok()) << read.error->toString().toStdString();
    EXPECT_EQ(*read.root, tree);
    EXPECT_EQ(Stream(*read.root), first);
    // Trailing bytes after the root object are not part of it.
    EXPECT_TRUE(ReadBinary(first + "garbage").ok());
}

// Values laid out by hand as the toolkit writes them, so reader and writer cannot agree on a
// wrong layout between themselves.
TEST(BinaryFormat, ReadsTheToolkitLayout)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        Value expected;
    };
    CollectionItem path;
    path.properties.push_back({"Path", Value::AnsiString("x")});
    CollectionItem ordered;
    ordered.order = Value::IntegerOf(ValueType::vaInt8, 5);
    const Case cases[] = {
        {"int8", B("\x02\xFE"), Value::IntegerOf(ValueType::vaInt8, -2)},
        {"int16", B("\x03\x34\x12"), Value::IntegerOf(ValueType::vaInt16, 0x1234)},
        {"int32", B("\x04\xFF\xFF\xFF\x7F"), Value::IntegerOf(ValueType::vaInt32, 0x7FFFFFFF)},
        {"int64", B("\x13\x01\x00\x00\x00\x00\x00\x00\x80"),
         Value::IntegerOf(ValueType::vaInt64, qint64(0x8000000000000001ull))},
        {"extended 1.0", B("\x05\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F"), Value::Extended(1.0L)},
        {"extended -2.5", B("\x05\x00\x00\x00\x00\x00\x00\x00\xA0\x00\xC0"), Value::Extended(-2.5L)},
        {"single 1.5", B("\x0F\x00\x00\xC0\x3F"), Value::Single(1.5f)},
        {"double 2.0", B("\x15\x00\x00\x00\x00\x00\x00\x00\x40"), Value::Double(2.0)},
        {"date", B("\x11\x00\x00\x00\x00\x00\x00\xF0\x3F"), Value::Date(1.0)},
        {"currency", B("\x10\x10\x27\x00\x00\x00\x00\x00\x00"), Value::Currency(10000)},
        {"string",
         B("\x06\x03"
           "abc"),
         Value::AnsiString("abc")},
        {"lstring",
         B("\x0C\x02\x00\x00\x00"
           "ab"),
         [] {
             Value v = Value::AnsiString("ab");
             v.type = ValueType::vaLString;
             return v;
         }()},
        {"wstring",
         B("\x12\x02\x00\x00\x00"
           "A\x00\x28\x75"),
         Value::WString(QString::fromUtf8("A用"))},
        {"utf8", B("\x14\x03\x00\x00\x00\xE7\x94\xA8"), Value::Utf8String(QString::fromUtf8("用"))},
        {"ident",
         B("\x07\x05"
           "alTop"),
         Value::Ident("alTop")},
        {"false", B("\x08"), Value::Boolean(false)},
        {"true", B("\x09"), Value::Boolean(true)},
        {"nil", B("\x0D"), Value::Nil()},
        {"null", B("\x00"), Value::Null()},
        {"binary", B("\x0A\x02\x00\x00\x00\xAB\xCD"), Value::Binary("\xAB\xCD")},
        {"set",
         B("\x0B\x02"
           "ab\x01"
           "c\x00"),
         Value::Set({"ab", "c"})},
        {"list", B("\x01\x02\x01\x01\x00\x00"), Value::List({Value::IntegerOf(ValueType::vaInt8, 1), Value::List({})})},
        {"collection", B("\x0E\x01\x04Path\x06\x01x\x00\x02\x05\x01\x00\x00"), Value::Collection({path, ordered})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray stream = OneProperty(c.bytes);
        const ReadResult read = ReadBinary(stream);
        ASSERT_TRUE(read.ok()) << read.error->toString().toStdString();
        ASSERT_EQ(read.root->properties.size(), 1u);
        EXPECT_EQ(read.root->properties[0].value, c.expected);
        EXPECT_EQ(Stream(*read.root), stream);
    }
}

TEST(BinaryFormat, ObjectPrefixAndChildPosition)
{
    // inherited + child position (vaInt16 2) object "B: TC" inside root "TR"
    const QByteArray stream("TPF0\x02TR\x00\x00\xF3\x03\x02\x00\x02TC\x01"
                            "B\x00\x00\x00",
                            21);
    const ReadResult read = ReadBinary(stream);
    ASSERT_TRUE(read.ok()) << read.error->toString().toStdString();
    ASSERT_EQ(read.root->children.size(), 1u);
    const Object &b = read.root->children[0];
    EXPECT_TRUE(b.isInherited());
    EXPECT_FALSE(b.isInline());
    ASSERT_TRUE(b.childPos.has_value());
    EXPECT_EQ(b.childPos->type, ValueType::vaInt16);
    EXPECT_EQ(b.childPos->integer, 2);
    EXPECT_EQ(b.className, "TC");
    EXPECT_EQ(Stream(*read.root), stream);

    // A child position that is not an integer is damage.
    QByteArray bad = stream;
    bad[10] = char(ValueType::vaTrue);
    EXPECT_FALSE(ReadBinary(bad).ok());
}

// Cutting a stream anywhere never crashes, always reports an offset inside the input, and keeps
// exactly the properties and objects that were complete before the cut.
TEST(BinaryFormat, TruncatedAtEveryByteKeepsWhatWasComplete)
{
    const Object full = streamtest::SmallForm();
    const QByteArray stream = Stream(full);
    size_t previousProperties = 0;
    for (qsizetype n = 0; n < stream.size(); ++n) {
        SCOPED_TRACE(n);
        const ReadResult read = ReadBinary(QByteArrayView(stream).first(n));
        ASSERT_TRUE(read.error.has_value());
        EXPECT_GE(read.error->offset, 0);
        EXPECT_LE(read.error->offset, n);
        EXPECT_FALSE(read.error->reason.isEmpty());
        if (!read.root)
            continue;
        // Whatever was read is a prefix of the full tree, property for property.
        const Object &root = *read.root;
        ASSERT_LE(root.properties.size(), full.properties.size());
        for (size_t i = 0; i < root.properties.size(); ++i)
            EXPECT_EQ(root.properties[i], full.properties[i]);
        size_t total = root.properties.size();
        ASSERT_LE(root.children.size(), full.children.size());
        for (size_t c = 0; c < root.children.size(); ++c) {
            const Object &got = root.children[c];
            const Object &want = full.children[c];
            EXPECT_EQ(got.className, want.className);
            ASSERT_LE(got.properties.size(), want.properties.size());
            for (size_t i = 0; i < got.properties.size(); ++i)
                EXPECT_EQ(got.properties[i], want.properties[i]);
            total += got.properties.size();
        }
        EXPECT_GE(total, previousProperties); // a longer prefix never loses anything
        previousProperties = total;
    }
    EXPECT_TRUE(ReadBinary(stream).ok());
}

TEST(BinaryFormat, DamagedLengthsAndTypesAreReportedWithOffsets)
{
    // Each stream: root "TX" "O", a good property "A" = 1, then property "P" whose damaged value
    // starts at offset 15.
    const QByteArray head = B("TPF0\x02TX\x01O\x01"
                              "A\x02\x01\x01P");
    struct Case {
        const char *what;
        QByteArray value;
        qint64 offset;
        const char *reasonPart;
    };
    const Case cases[] = {
        {"lstring longer than the input",
         B("\x0C\xFF\xFF\xFF\xFF"
           "ab"),
         20, "runs past the end"},
        {"binary longer than the input",
         B("\x0A\x00\x00\x00\x10"
           "ab"),
         20, "runs past the end"},
        {"wstring whose byte count overflows 32 bits",
         B("\x12\xFF\xFF\xFF\xFF"
           "ab"),
         16, "runs past the end"},
        {"short string longer than the input",
         B("\x06\xC8"
           "abc"),
         17, "runs past the end"},
        {"unknown value type 22", B("\x16\x00\x00"), 15, "unknown value type 22"},
        {"unknown value type 255", B("\xFF"), 15, "unknown value type 255"},
        {"collection item without vaList", B("\x0E\x02\x01\x07"), 18, "vaList"},
        {"truncated int32", B("\x04\x01\x02"), 16, "needs 4 bytes"},
        {"unterminated set",
         B("\x0B\x01"
           "a"),
         18, "left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult read = ReadBinary(head + c.value);
        ASSERT_TRUE(read.error.has_value());
        EXPECT_EQ(read.error->offset, c.offset) << read.error->toString().toStdString();
        EXPECT_TRUE(read.error->reason.contains(QLatin1String(c.reasonPart))) << read.error->reason.toStdString();
        ASSERT_TRUE(read.root.has_value());
        ASSERT_EQ(read.root->properties.size(), 1u); // "A" stays, the damaged "P" does not
        EXPECT_EQ(read.root->properties[0].name, "A");
    }
}

TEST(BinaryFormat, SignatureAndEmptyInput)
{
    for (const QByteArray &bad :
         {QByteArray(), QByteArray("TPF"), B("TPF1\x02TX\x00\x00\x00"), B("TPF0\x00\x00\x00\x00")}) {
        const ReadResult read = ReadBinary(bad);
        EXPECT_FALSE(read.root.has_value());
        ASSERT_TRUE(read.error.has_value());
        EXPECT_EQ(read.error->offset, bad.startsWith("TPF0") ? 4 : 0);
    }
}

TEST(BinaryFormat, NestingIsBounded)
{
    // Lists nested far beyond the bound, and a flood of list openers: both end with an error
    // instead of exhausting the stack.
    for (int depth : {kMaxNesting - 2, kMaxNesting + 1, 1000000}) {
        SCOPED_TRACE(depth);
        QByteArray value(depth, '\x01');
        value += QByteArray(depth, '\x00');
        const ReadResult read = ReadBinary(OneProperty(value));
        EXPECT_EQ(read.ok(), depth < kMaxNesting);
        if (!read.ok()) {
            EXPECT_TRUE(read.error->reason.contains(QLatin1String("nesting")));
        }
    }
    // Objects nested beyond the bound: the outer ones stay.
    QByteArray objects("TPF0");
    for (int i = 0; i < 200; ++i)
        objects += B("\x02TX\x00\x00");
    const ReadResult read = ReadBinary(objects);
    ASSERT_TRUE(read.error.has_value());
    EXPECT_TRUE(read.error->reason.contains(QLatin1String("nesting")));
    ASSERT_TRUE(read.root.has_value());
    int levels = 0;
    for (const Object *o = &*read.root; o; o = o->children.empty() ? nullptr : &o->children[0])
        ++levels;
    EXPECT_EQ(levels, kMaxNesting + 1);
    // The writer refuses what the reader would refuse.
    Object deep;
    deep.className = "TX";
    for (int i = 0; i < kMaxNesting + 1; ++i) {
        Object outer;
        outer.className = "TX";
        outer.children.push_back(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_FALSE(WriteBinary(deep).has_value());
}

TEST(BinaryFormat, WriterRefusesTreesTheFormCannotCarry)
{
    struct Case {
        const char *what;
        std::function<void(Object &)> damage;
    };
    const Case cases[] = {
        {"long property name",
         [](Object &o) {
             o.properties.push_back({QByteArray(256, 'a'), Value::Nil()});
         }},
        {"empty property name",
         [](Object &o) {
             o.properties.push_back({QByteArray(), Value::Nil()});
         }},
        {"child position without flag", [](Object &o) { o.childPos = Value::Integer(1); }},
        {"flag without child position", [](Object &o) { o.flags = Object::ffChildPos; }},
        {"vaNull inside a list",
         [](Object &o) {
             o.properties.push_back({"L", Value::List({Value::Null()})});
         }},
        {"extended of 8 bytes",
         [](Object &o) {
             Value v = Value::Double(1);
             v.type = ValueType::vaExtended;
             o.properties.push_back({"E", v});
         }},
        {"int8 out of range",
         [](Object &o) {
             Value v = Value::Integer(1000);
             v.type = ValueType::vaInt8;
             o.properties.push_back({"I", v});
         }},
        {"empty set element",
         [](Object &o) {
             o.properties.push_back({"S", Value::Set({"a", ""})});
         }},
        {"class name that reads as a prefix", [](Object &o) { o.className = QByteArray(240, 'T'); }},
        {"empty class name", [](Object &o) { o.className.clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Object o = streamtest::SmallForm();
        c.damage(o);
        QString error;
        EXPECT_FALSE(WriteBinary(o, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

namespace {
struct Recorder : StreamVisitor {
    QStringList events;
    QByteArray skipClass;
    bool beginObject(const Object &header, int depth) override
    {
        events << QStringLiteral("begin %1 %2").arg(QString::fromLatin1(header.className)).arg(depth);
        return header.className != skipClass;
    }
    void property(Property &&p) override { events << QStringLiteral("prop %1").arg(QString::fromLatin1(p.name)); }
    void endObject() override { events << QStringLiteral("end"); }
};
} // namespace

TEST(BinaryFormat, VisitorReportsInStreamOrderAndCanSkipObjects)
{
    const QByteArray stream = Stream(streamtest::SmallForm());
    Recorder all;
    EXPECT_FALSE(VisitBinary(stream, all).has_value());
    EXPECT_EQ(all.events, (QStringList{"begin TuForm 0", "prop Left", "prop Caption", "prop ClientWidth",
                                       "begin TuLable 1", "prop Caption", "prop Font.Style", "end",
                                       "begin TuURLButton 1", "prop URL", "prop URLKind", "prop Items", "end", "end"}));

    Recorder skipping;
    skipping.skipClass = "TuLable";
    EXPECT_FALSE(VisitBinary(stream, skipping).has_value());
    EXPECT_EQ(skipping.events,
              (QStringList{"begin TuForm 0", "prop Left", "prop Caption", "prop ClientWidth", "begin TuLable 1",
                           "begin TuURLButton 1", "prop URL", "prop URLKind", "prop Items", "end", "end"}));

    // Damage inside the second child: objects still open get no end, the error comes back.
    Recorder damaged;
    const qsizetype cut = stream.indexOf("URLKind");
    const auto error = VisitBinary(QByteArrayView(stream).first(cut + 3), damaged);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(damaged.events.last(), QStringLiteral("prop URL"));
    EXPECT_EQ(damaged.events.count(QStringLiteral("end")), 1);
}

// A tree node costs far more memory than the byte or two it takes in the stream: what the tree
// takes is charged as it is built and bounded; the reader stops at the element that is one too
// many and names it.
TEST(BinaryFormat, TreeMemoryIsBounded)
{
    // Root object, its property, the list value, then the elements.
    const qint64 fitting =
        (kMaxTreeBytes - TreeCost::kObject - TreeCost::kProperty - TreeCost::kValue) / TreeCost::kValue;
    QByteArray list = B("\x01") + QByteArray(fitting, char(ValueType::vaTrue)) + B("\x00");
    EXPECT_TRUE(ReadBinary(OneProperty(list)).ok());
    list.insert(1, char(ValueType::vaTrue));
    const ReadResult read = ReadBinary(OneProperty(list));
    ASSERT_TRUE(read.error.has_value());
    EXPECT_EQ(read.error->reason, TreeBudget::Refusal());
    EXPECT_TRUE(read.error->reason.contains(QLatin1String("32 MiB"))) << read.error->reason.toStdString();
    EXPECT_EQ(read.error->offset, 12 + fitting); // the element that is one too many
    // What was complete before it stays: the root, without the unfinished property.
    ASSERT_TRUE(read.root.has_value());
    EXPECT_TRUE(read.root->properties.empty());
}

// The fixtures of the report, at their own size: a list of 999,990 vaFalse values (1 KB as a
// skin block) that took 381 MB, and a set of one-letter elements (33 million of them took
// 1.9 GB; here as many as it takes to pass the bound) whose elements were not counted at all.
TEST(BinaryFormat, ListsAndSetsOfTinyElementsAreRefused)
{
    const QByteArray falses = B("\x01") + QByteArray(999990, char(ValueType::vaFalse)) + B("\x00");
    const ReadResult list = ReadBinary(OneProperty(falses));
    ASSERT_TRUE(list.error.has_value());
    EXPECT_EQ(list.error->reason, TreeBudget::Refusal());

    const qint64 elements = kMaxTreeBytes / TreeCost::kSetElement + 1;
    QByteArray set = B("\x0B");
    for (qint64 i = 0; i < elements; ++i)
        set += B("\x01"
                 "a");
    set += B("\x00");
    const ReadResult sets = ReadBinary(OneProperty(set));
    ASSERT_TRUE(sets.error.has_value());
    EXPECT_EQ(sets.error->reason, TreeBudget::Refusal());
    EXPECT_LT(sets.error->offset, 12 + 2 * elements) << "stopped at an element, not at the end";

    // A set that fits reads whole.
    const QByteArray small = B("\x0B\x01"
                               "a\x01"
                               "b\x00");
    const ReadResult fits = ReadBinary(OneProperty(small));
    ASSERT_TRUE(fits.ok());
    EXPECT_EQ(fits.root->properties[0].value.set, (QList<QByteArray>{"a", "b"}));
}

// The writer charges as the reader does: a tree one element past the bound is not written (it
// would not read back), one at the bound is, and reads back.
TEST(BinaryFormat, WriterRefusesWhatTheReaderWould)
{
    const qint64 fitting =
        (kMaxTreeBytes - TreeCost::kObject - TreeCost::kProperty - TreeCost::kValue) / TreeCost::kValue;
    Object o;
    o.className = "TX";
    o.name = "O";
    o.properties.push_back({"P", Value::List(std::vector<Value>(size_t(fitting), Value::Boolean(true)))});
    const auto written = WriteBinary(o);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(ReadBinary(*written).ok());
    o.properties[0].value.list.push_back(Value::Boolean(true));
    QString why;
    EXPECT_FALSE(WriteBinary(o, &why).has_value());
    EXPECT_EQ(why, TreeBudget::Refusal());
}
