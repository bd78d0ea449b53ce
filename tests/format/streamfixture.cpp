/*
 * Builds the in-memory component trees that the format tests write, parse and compare, and finds
 * the folder of shared text forms. Each builder returns a fresh tree by value, so a test can
 * change its copy without affecting other tests. P pairs a C-string name with a value to keep the
 * property lists short. EveryValueTypeTree fills its properties in a fixed order, and the
 * round-trip tests compare whole texts, so that order has to stay stable. SmallForm is small
 * enough that its full text layout and its component listing can be spelled out in the tests.
 */
#include "streamfixture.h"

#include <QDir>

#include <limits>

using namespace vantor::skin;

namespace streamtest {

namespace {
// Copies the name into a QByteArray, so it must be NUL-terminated, and moves the value in.
Property P(const char *name, Value v)
{
    return Property{QByteArray(name), std::move(v)};
}
} // namespace

Object EveryValueTypeTree()
{
    Object root;
    root.className = "TuForm";
    root.name = "MainForm";
    auto &p = root.properties;
    p.push_back(P("NullValue", Value::Null()));
    // -128 and 127 are the two ends of the signed 8-bit range. The 16-, 32- and 64-bit entries
    // below use their own minimums.
    p.push_back(P("I8", Value::IntegerOf(ValueType::vaInt8, -128)));
    p.push_back(P("I8Max", Value::IntegerOf(ValueType::vaInt8, 127)));
    p.push_back(P("I16", Value::IntegerOf(ValueType::vaInt16, -32768)));
    // Five fits in 8 bits. The text form keeps no integer width, so it reads this value back as
    // vaInt8.
    p.push_back(P("I16Wide", Value::IntegerOf(ValueType::vaInt16, 5))); // wider than needed
    p.push_back(P("I32", Value::IntegerOf(ValueType::vaInt32, std::numeric_limits<qint32>::min())));
    p.push_back(P("I64", Value::IntegerOf(ValueType::vaInt64, std::numeric_limits<qint64>::min())));
    p.push_back(P("Ext", Value::Extended(3.14159265358979323846264338327950288L)));
    // 1e-4000 lies far below the smallest double (about 4.9e-324), so it survives only in the
    // extended type's own bytes.
    p.push_back(P("ExtTiny", Value::Extended(1e-4000L)));
    // Holds a single quote, double quotes and CR LF, which the text form must escape and then
    // restore.
    p.push_back(P("Str", Value::AnsiString("It's \"quoted\"\r\n")));
    p.push_back(P("Ident", Value::Ident("clBtnFace")));
    p.push_back(P("F", Value::Boolean(false)));
    p.push_back(P("T", Value::Boolean(true)));
    // Four bytes covering 0x00 and 0xFF, repeated 20 times, make 80 bytes. The text layout splits
    // them over several hex lines.
    p.push_back(P("Bin", Value::Binary(QByteArray("\x00\x01\xFE\xFF", 4).repeated(20))));
    p.push_back(P("EmptyBin", Value::Binary({})));
    p.push_back(P("Set", Value::Set({"akLeft", "akTop"})));
    p.push_back(P("EmptySet", Value::Set({})));
    // 300 bytes long. A literal this long parses as vaLString, as the LString case in the text
    // tests shows.
    p.push_back(P("LStr", Value::AnsiString(QByteArray(300, 'x'))));
    p.push_back(P("Nil", Value::Nil()));
    p.push_back(P("Single", Value::Single(1.5f)));
    p.push_back(P("Cur", Value::Currency(-123456789)));
    p.push_back(P("Date", Value::Date(45000.25)));
    p.push_back(P("WStr", Value::WString(QString::fromUtf8("用户名") + QChar(0xD800)))); // lone surrogate kept
    p.push_back(P("U8", Value::Utf8String(QString::fromUtf8("请输入密码"))));
    p.push_back(P("Dbl", Value::Double(-0.1)));
    p.push_back(P("Font.Name", Value::Text(QStringLiteral("Tahoma"))));
    // The lists nest two deep and include an empty list.
    p.push_back(P("List", Value::List({Value::Integer(1), Value::List({Value::Ident("x"), Value::List({})}),
                                       Value::Text(QStringLiteral("s"))})));
    // Item a has no order. Item b has an order but no properties. Item c has order -1 and a nested
    // collection holding a copy of a.
    CollectionItem a;
    a.properties.push_back(P("Path", Value::Text(QStringLiteral("bin"))));
    a.properties.push_back(P("ZLib", Value::Boolean(true)));
    CollectionItem b;
    b.order = Value::IntegerOf(ValueType::vaInt16, 7);
    CollectionItem c;
    c.order = Value::Integer(-1);
    c.properties.push_back(P("Nested", Value::Collection({a})));
    p.push_back(P("EmbeddedFiles", Value::Collection({a, b, c})));
    p.push_back(P("EmptyCollection", Value::Collection({})));

    Object child;
    child.className = "TuImageButton";
    child.name = "Btn";
    // Both header flags are set together, so the text form writes 'inherited' and the bracketed
    // position.
    child.flags = Object::ffInherited | Object::ffChildPos;
    // Stored as 32-bit although 3 needs less. The text round trip keeps only the number.
    child.childPos = Value::IntegerOf(ValueType::vaInt32, 3);
    child.properties.push_back(P("Left", Value::Integer(10)));
    Object grandchild;
    grandchild.className = "TuLable";
    // Has no name, so its text header shows only the class.
    grandchild.flags = Object::ffInline;
    child.children.push_back(grandchild);
    root.children.push_back(child);

    Object prefixed; // prefix byte without flags, kept as read
    prefixed.className = "TuImage";
    prefixed.name = "Img";
    prefixed.explicitPrefix = true;
    root.children.push_back(prefixed);
    return root;
}

// A root with three properties, a label with two and a button with three. These counts are exactly
// what DescribeSkinTree prints for this tree.
Object SmallForm()
{
    Object root;
    root.className = "TuForm";
    root.name = "MainForm";
    root.properties.push_back(P("Left", Value::Integer(0)));
    root.properties.push_back(P("Caption", Value::Text(QStringLiteral("MainForm"))));
    root.properties.push_back(P("ClientWidth", Value::Integer(867)));
    Object label;
    label.className = "TuLable";
    label.name = "Status";
    // A caption outside ASCII, which the text form writes as #-codes.
    label.properties.push_back(P("Caption", Value::Text(QString::fromUtf8("就绪"))));
    label.properties.push_back(P("Font.Style", Value::Set({"fsBold"})));
    Object button;
    button.className = "TuURLButton";
    button.name = "Pay";
    button.properties.push_back(P("URL", Value::Text(QStringLiteral("https://example.invalid/pay"))));
    button.properties.push_back(P("URLKind", Value::Ident("ukPayPage")));
    CollectionItem item;
    item.properties.push_back(P("FileName", Value::Text(QStringLiteral("a.png"))));
    button.properties.push_back(P("Items", Value::Collection({item})));
    root.children.push_back(label);
    root.children.push_back(button);
    return root;
}

// Tries the environment variable, then the folder beside the source tree, then a fixed workspace
// path, and returns the first that exists as an absolute path. An unset variable gives an empty
// string. The isEmpty check skips it, because QDir would take an empty path as the current folder.
QString DfmFolder()
{
    // The shared forms live beside the checkout; a clone elsewhere names them with VANTOR_DFM_DIR
    // or finds them in the workspace's shared folder.
    const QStringList candidates{qEnvironmentVariable("VANTOR_DFM_DIR"),
                                 QStringLiteral(VANTOR_SOURCE_DIR "/../shared/testdata/dfm"),
                                 QStringLiteral("/work/shared/testdata/dfm")};
    for (const QString &dir : candidates)
        if (!dir.isEmpty() && QDir(dir).exists())
            return QDir(dir).absolutePath();
    return QString();
}

} // namespace streamtest
