// Text form: layout of what we write, what the parser accepts, and where it reports errors.
#include "format/binaryformat.h"
#include "format/textformat.h"
#include "streamfixture.h"

#include <gtest/gtest.h>

using namespace vantor::skin;

namespace {

Value ParseValue(const QString &valueText, std::optional<TextError> *error = nullptr)
{
    const ParseResult r = ParseText(QStringLiteral("object A: TB\n  P = %1\nend\n").arg(valueText));
    if (error)
        *error = r.error;
    if (!r.ok() || r.root->properties.size() != 1)
        return Value::Ident("<parse failed>");
    return r.root->properties[0].value;
}

// Keeps the payload of an ANSI string but retags it as vaLString, the type the parser gives the
// 300-character literal below.
Value LString(const QByteArray &bytes)
{
    Value v = Value::AnsiString(bytes);
    v.type = ValueType::vaLString;
    return v;
}

} // namespace

// Text written from the full tree must parse and be written again as identical text. The parsed
// tree must also pass through the binary form unchanged.
TEST(TextFormat, WrittenTextReadsBackToTheSameText)
{
    const Object tree = streamtest::EveryValueTypeTree();
    const QString text = WriteText(tree);
    const ParseResult parsed = ParseText(text);
    // On failure, prints the parse error and the whole text so the bad line can be found.
    ASSERT_TRUE(parsed.ok()) << parsed.error->toString().toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(WriteText(*parsed.root), text);
    // ... and through the binary form as well.
    const auto binary = WriteBinary(*parsed.root);
    ASSERT_TRUE(binary.has_value());
    const ReadResult read = ReadBinary(*binary);
    ASSERT_TRUE(read.ok());
    // Reading the binary back must give the same text and, when encoded again, the same bytes.
    EXPECT_EQ(WriteText(*read.root), text);
    EXPECT_EQ(WriteBinary(*read.root), binary);

    // Values keep their meaning where the text form changes the binary type.
    const Object &back = *parsed.root;
    // The text form keeps no integer width: 5 was vaInt16 in the tree and reads back at the
    // smallest width.
    EXPECT_EQ(back.property("I16Wide")->type, ValueType::vaInt8);
    EXPECT_EQ(back.property("I64")->integer, std::numeric_limits<qint64>::min());
    // Extended values are compared by their raw bytes, so no precision may be lost through the
    // decimal text.
    EXPECT_EQ(back.property("Ext")->raw, tree.property("Ext")->raw);
    EXPECT_EQ(back.property("ExtTiny")->raw, tree.property("ExtTiny")->raw);
    EXPECT_EQ(*back.property("Single"), *tree.property("Single"));
    EXPECT_EQ(*back.property("Cur"), *tree.property("Cur"));
    EXPECT_EQ(*back.property("Date"), *tree.property("Date"));
    // Only the value of the double is checked. Whatever float type the text gives back, it must
    // convert to exactly -0.1.
    EXPECT_EQ(back.property("Dbl")->toDouble(), -0.1);
    EXPECT_EQ(*back.property("WStr"), *tree.property("WStr")); // lone surrogate forces vaWString
    // Compared as text only, because the string kind may come back different.
    EXPECT_EQ(back.property("U8")->toText(), tree.property("U8")->toText());
    EXPECT_EQ(*back.property("Str"), *tree.property("Str"));
    EXPECT_EQ(*back.property("LStr"), *tree.property("LStr"));
    EXPECT_EQ(*back.property("Bin"), *tree.property("Bin"));
    // Child headers keep their kind and position; the width of the position number is not text.
    ASSERT_EQ(back.children.size(), tree.children.size());
    EXPECT_EQ(back.children[0].flags, tree.children[0].flags);
    EXPECT_EQ(back.children[0].childPos->integer, tree.children[0].childPos->integer);
    EXPECT_EQ(back.children[0].properties, tree.children[0].properties);
    EXPECT_TRUE(back.children[0].children.at(0).isInline());
}

TEST(TextFormat, LayoutFollowsTheToolkit)
{
    Object root = streamtest::SmallForm();
    // These additions give one form a list, a wrapped hex block, a wrapped string and an empty
    // list.
    root.properties.push_back({"DesignSize", Value::List({Value::Integer(579), Value::Integer(33)})});
    root.properties.push_back({"Glyph.Data", Value::Binary(QByteArray(40, '\x11'))});
    // 70 letters, a quote and 10 more letters: too long for one string line, so the writer splits
    // it.
    root.properties.push_back({"Hint", Value::Text(QString(70, u'a') + u'\'' + QString(10, u'b'))});
    root.properties.push_back({"Empty", Value::List({})});
    // Turns the label's header into 'inherited Status: TuLable [2]'.
    root.children[0].flags = Object::ffInherited | Object::ffChildPos;
    root.children[0].childPos = Value::Integer(2);
    // Worked layout: the 40 bytes of 0x11 make 80 hex digits, 64 on the first line and 16 on the
    // next. The Hint breaks after 64 characters, its quote is written as #39, and a wrapped value
    // starts on the line after '='. Characters outside ASCII become decimal codes.
    const QString expected = QStringLiteral("object MainForm: TuForm\n"
                                            "  Left = 0\n"
                                            "  Caption = 'MainForm'\n"
                                            "  ClientWidth = 867\n"
                                            "  DesignSize = (\n"
                                            "    579\n"
                                            "    33)\n"
                                            "  Glyph.Data = {\n"
                                            "    1111111111111111111111111111111111111111111111111111111111111111\n"
                                            "    1111111111111111}\n"
                                            "  Hint = \n"
                                            "    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +\n"
                                            "    'aaaaaa'#39'bbbbbbbbbb'\n"
                                            "  Empty = ()\n"
                                            "  inherited Status: TuLable [2]\n"
                                            "    Caption = #23601#32490\n"
                                            "    Font.Style = [fsBold]\n"
                                            "  end\n"
                                            "  object Pay: TuURLButton\n"
                                            "    URL = 'https://example.invalid/pay'\n"
                                            "    URLKind = ukPayPage\n"
                                            "    Items = <\n"
                                            "      item\n"
                                            "        FileName = 'a.png'\n"
                                            "      end>\n"
                                            "  end\n"
                                            "end\n");
    // Compared as std::string so that a mismatch prints both texts in full.
    EXPECT_EQ(WriteText(root).toStdString(), expected.toStdString());
    TextOptions crlf;
    crlf.lineEnd = QStringLiteral("\r\n");
    // The line-end option changes every line break and nothing else.
    EXPECT_EQ(WriteText(root, crlf), QString(expected).replace(u'\n', QLatin1String("\r\n")));
}

TEST(TextFormat, ParsesEveryValueForm)
{
    CollectionItem ordered;
    ordered.order = Value::Integer(2);
    ordered.properties.push_back({"A", Value::Integer(1)});
    CollectionItem plain;
    plain.properties.push_back({"Font.Name", Value::Text(QStringLiteral("x"))});
    struct Case {
        QString text;
        Value expected;
    };
    // Integers take the narrowest width: 12 and -128 fit 8 bits, -129 needs 16, 70000 needs 32 and
    // 5000000000 needs 64. $FF is 255, above 127, so it needs 16 bits, while -$10 is -16 and fits
    // 8. A number without a suffix is Extended, and the s, c and d suffixes pick Single, Currency
    // and Date. Codes above 255 make a wide string, and #128512 is above 0xFFFF, so it takes two
    // UTF-16 units.
    const Case cases[] = {
        {"12", Value::IntegerOf(ValueType::vaInt8, 12)},
        {"-128", Value::IntegerOf(ValueType::vaInt8, -128)},
        {"-129", Value::IntegerOf(ValueType::vaInt16, -129)},
        {"70000", Value::IntegerOf(ValueType::vaInt32, 70000)},
        {"5000000000", Value::IntegerOf(ValueType::vaInt64, 5000000000LL)},
        {"$FF", Value::IntegerOf(ValueType::vaInt16, 255)},
        {"-$10", Value::IntegerOf(ValueType::vaInt8, -16)},
        {"1.5", Value::Extended(1.5L)},
        {"-2.5E3", Value::Extended(-2500.0L)},
        {"1e-2", Value::Extended(0.01L)},
        {"1.5s", Value::Single(1.5f)},
        {"12345c", Value::Currency(12345)},
        {"2.5d", Value::Date(2.5)},
        {"'It''s'", Value::AnsiString("It's")},
        {"''", Value::AnsiString("")},
        {"'a'#13#10'b'", Value::AnsiString("a\r\nb")},
        {"#$41'B'", Value::AnsiString("AB")},
        {"'abc' +\n    'def' + #33", Value::AnsiString("abcdef!")},
        {"#27599#34892", Value::Text(QString::fromUtf8("每行"))},
        {"#128512", Value::Text(QString::fromUtf8("\xF0\x9F\x98\x80"))},
        {QStringLiteral("'%1'").arg(QString(300, u'z')), LString(QByteArray(300, 'z'))},
        {"clBtnFace", Value::Ident("clBtnFace")},
        {"Form2.Action1", Value::Ident("Form2.Action1")},
        {"True", Value::Boolean(true)},
        {"false", Value::Boolean(false)},
        {"nil", Value::Nil()},
        {"Null", Value::Null()},
        {"[akLeft, akTop]", Value::Set({"akLeft", "akTop"})},
        {"[]", Value::Set({})},
        {"[0, 7]", Value::Set({"0", "7"})},
        {"(1 'a' (x) ())",
         Value::List({Value::Integer(1), Value::Text("a"), Value::List({Value::Ident("x")}), Value::List({})})},
        {"{0A0b\n   FF}", Value::Binary("\x0A\x0B\xFF")},
        {"{}", Value::Binary({})},
        {"<item [2] A = 1 end item Font.Name = 'x' end>", Value::Collection({ordered, plain})},
        {"<>", Value::Collection({})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Reset for each case so an error from an earlier case cannot show up here.
        std::optional<TextError> error;
        const Value v = ParseValue(c.text, &error);
        // gtest builds the streamed message only when the check fails, that is when error holds a
        // value, so the dereference is reached only then.
        EXPECT_FALSE(error) << error->toString().toStdString();
        // The type name shows which width or kind came back when the values differ.
        EXPECT_EQ(v, c.expected) << ValueTypeName(v.type);
    }
}

TEST(TextFormat, ObjectHeadersAndKeywordsAsPropertyNames)
{
    // Keywords match in any case ('END', 'End'). 'Object' and 'Inline' at the start of a property
    // line are read as property names, not headers. A header without a colon gives a class and an
    // empty name, and the root itself may be 'inherited' with a position.
    const ParseResult r = ParseText(u"inherited Main: TForm1 [1]\n"
                                    "  Object = 1\n"
                                    "  Inline.Name = 'x'\n"
                                    "  object TUnnamed\n"
                                    "  end\n"
                                    "  inline Frame: TFrame1\n"
                                    "  END\n"
                                    "End");
    ASSERT_TRUE(r.ok()) << r.error->toString().toStdString();
    EXPECT_TRUE(r.root->isInherited());
    EXPECT_EQ(r.root->childPos, Value::Integer(1));
    ASSERT_EQ(r.root->properties.size(), 2u);
    EXPECT_EQ(r.root->properties[0].name, "Object");
    EXPECT_EQ(r.root->properties[1].name, "Inline.Name");
    ASSERT_EQ(r.root->children.size(), 2u);
    EXPECT_EQ(r.root->children[0].className, "TUnnamed");
    EXPECT_TRUE(r.root->children[0].name.isEmpty());
    EXPECT_TRUE(r.root->children[1].isInline());
}

TEST(TextFormat, ErrorsNameLineAndColumn)
{
    struct Case {
        QString text;
        int line;
        int column;
        const char *messagePart;
    };
    const Case cases[] = {
        {"", 1, 1, "'object', 'inherited' or 'inline' expected"},
        {"object A: TB\n  Caption = 'abc\nend", 2, 13, "unterminated string"},
        {"object A: TB\n  Left 5\nend", 2, 8, "'=' expected"},
        {"object A: TB\r\n  Left = 5\r\n", 3, 1, "'end' expected"},
        {"object A: TB\n  P = {ABC}\nend", 2, 11, "odd number"},
        {"object A: TB\n  P = {AZ}\nend", 2, 9, "hexadecimal digit"},
        {"object A: TB\n  P = 99999999999999999999\nend", 2, 7, "out of range"},
        {"object A: TB\n  P = (1 Null)\nend", 2, 10, "Null"},
        {"object A: TB\n  P = [a b]\nend", 2, 10, "','"},
        {"object A: TB\n  P = 'a' +\nend", 3, 1, "string expected"},
        {"object A: TB\n  P = #\nend", 2, 7, "character code"},
        {"object A: TB\n  P = <item A = 1>\nend", 2, 18, "property name expected"},
        {"object A: TB\nend\nend", 3, 1, "after the final"},
        {"object A: 5\nend", 1, 11, "class name"},
        {"object A: TB [x]\nend", 1, 15, "child position"},
        {"object A: TB\n  P = 12abc\nend", 2, 9, "after number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ParseResult r = ParseText(c.text);
        // Each failure must give an error and no partial root.
        ASSERT_TRUE(r.error.has_value());
        EXPECT_FALSE(r.root.has_value());
        EXPECT_EQ(r.error->line, c.line) << r.error->toString().toStdString();
        EXPECT_EQ(r.error->column, c.column) << r.error->toString().toStdString();
        EXPECT_TRUE(r.error->message.contains(QLatin1String(c.messagePart))) << r.error->message.toStdString();
    }
    // The message a tool shows names both.
    EXPECT_EQ(TextError({4, 7, "x"}).toString(), QStringLiteral("line 4, column 7: x"));
}

TEST(TextFormat, NestingIsBounded)
{
    // 100000 open parentheses with no closing one and no 'end'. The parser must stop with a
    // nesting error, because any other error, reached by running to the end of input, would fail
    // the check.
    QString deep = QStringLiteral("object A: TB\n  P = ");
    deep += QString(100000, u'(');
    const ParseResult r = ParseText(deep);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_TRUE(r.error->message.contains(QLatin1String("nesting")));
}

TEST(TextFormat, BytesAreUtf8OrAnsi)
{
    const QString caption = QString::fromUtf8("启动游戏");
    // The input starts with a UTF-8 byte order mark, which must be skipped before the rest is
    // decoded as UTF-8.
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + "object A: TB\n  Caption = '" + caption.toUtf8() + "'\nend\n";
    const ParseResult fromUtf8 = ParseTextBytes(utf8);
    ASSERT_TRUE(fromUtf8.ok());
    EXPECT_EQ(fromUtf8.root->property("Caption")->toText(), caption);
    // GBK bytes are not valid UTF-8: they are read in the ANSI code page.
    const QByteArray gbk = QByteArray("object A: TB\n  Caption = '") + "\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7" + "'\nend\n";
    // Bytes that fail UTF-8 decoding must take the fallback path rather than end in an error.
    const ParseResult fromAnsi = ParseTextBytes(gbk);
    ASSERT_TRUE(fromAnsi.ok());
    EXPECT_EQ(fromAnsi.root->property("Caption")->toText(), caption);
}

// The text parser charges what it builds as the binary reader does: the same tree fits or does not
// in either form; set elements count too.
TEST(TextFormat, TreeMemoryIsBoundedAsInTheBinaryForm)
{
    // First the cost of the object, its one property and the list value itself comes off the
    // budget. What remains, divided by the cost of one value, is how many True items still fit.
    // One more item must be refused.
    const qint64 fitting =
        (kMaxTreeBytes - TreeCost::kObject - TreeCost::kProperty - TreeCost::kValue) / TreeCost::kValue;
    auto list = [](qint64 n) {
        QString text = QStringLiteral("object A: TB\n  P = (");
        text += QStringLiteral(" True").repeated(n);
        text += QStringLiteral(")\nend\n");
        return text;
    };
    EXPECT_TRUE(ParseText(list(fitting)).ok());
    const ParseResult over = ParseText(list(fitting + 1));
    ASSERT_TRUE(over.error.has_value());
    // The message must be exactly the shared refusal text, not some other parse error.
    EXPECT_EQ(over.error->message, TreeBudget::Refusal());

    QString set = QStringLiteral("object A: TB\n  P = [a");
    // One 'a' plus kMaxTreeBytes / kSetElement more elements. Even before the object and property
    // are charged, that is one element over the budget.
    set += QStringLiteral(", a").repeated(kMaxTreeBytes / TreeCost::kSetElement);
    set += QStringLiteral("]\nend\n");
    const ParseResult sets = ParseText(set);
    ASSERT_TRUE(sets.error.has_value());
    EXPECT_EQ(sets.error->message, TreeBudget::Refusal());
}
