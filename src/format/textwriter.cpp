// Writer of the text form, laid out as the toolkit lays it out (two spaces per level, strings cut
// into 64-character lines joined by "+", binary data 32 bytes to a line), and the decompile
// convenience.
#include "format/textformat.h"

#include "format/binaryformat.h"
#include "format/extended.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantor::skin {

namespace {

// Most characters of a string value written on one line before it continues with " +" on a new
// line.
constexpr int kLineLength = 64;
// Each byte is two hex digits, so a full line of binary data holds 64 digits.
constexpr int kBytesPerLine = 32;

// Shortest text that reads back to the same number, always with a '.' (or an exponent) so it
// reads back as a float, exponents written as the toolkit writes them ("1.5E-7").
template <typename T> QString FloatText(T v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    char buf[64];
    // Without a format, to_chars gives the shortest text that reads back to the same value, e.g.
    // "1.5e-07" or "1e+20".
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    qsizetype e = s.indexOf(u'e');
    QString mantissa = e < 0 ? s : s.left(e);
    QString exponent;
    if (e >= 0) {
        exponent = s.mid(e + 1);
        // "1e+20" loses its '+' here and becomes "1E20" at the end.
        if (exponent.startsWith(u'+'))
            exponent.remove(0, 1);
        // A positive exponent such as "07" loses its leading zeros and becomes "7"; a lone "0" is
        // kept.
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        // A negative exponent keeps its sign and drops the zeros after it: "-07" becomes "-7".
        if (exponent.startsWith(QLatin1String("-0"))) {
            while (exponent.size() > 2 && exponent.at(1) == u'0')
                exponent.remove(1, 1);
        }
    }
    // A mantissa without a point gets ".0", so "1e+20" ends as "1.0E20" and "3" as "3.0".
    if (!mantissa.contains(u'.'))
        mantissa += QLatin1String(".0");
    return e < 0 ? mantissa : mantissa + u'E' + exponent;
}

// Raw data of any other size than T leaves the value zero, so a malformed double is written as
// "0.0".
template <typename T> T FromRaw(const QByteArray &raw)
{
    T v{};
    if (raw.size() == static_cast<qsizetype>(sizeof(T)))
        std::memcpy(&v, raw.constData(), sizeof(T));
    return v;
}

// Builds the text in out; object() is the entry point and recurses through properties, values and
// children, passing the nesting level for indentation.
class TextWriter {
public:
    explicit TextWriter(const TextOptions &options) : FEol(options.lineEnd) {}

    QString out;

    // Writes the header line, the properties, then the children one level deeper, and an "end" at
    // the header's own indentation. The inherited flag is checked first, so it wins over inline.
    void object(const Object &o, int level)
    {
        indent(level);
        if (o.isInherited())
            out += QLatin1String("inherited ");
        else if (o.isInline())
            out += QLatin1String("inline ");
        else
            out += QLatin1String("object ");
        // An unnamed object's header holds only the class name.
        if (!o.name.isEmpty())
            out += QString::fromUtf8(o.name) + QLatin1String(": ");
        out += QString::fromUtf8(o.className);
        if (o.childPos)
            out += QLatin1String(" [") + QString::number(o.childPos->integer) + u']';
        out += FEol;
        for (const Property &p : o.properties)
            property(p, level + 1);
        for (const Object &child : o.children)
            object(child, level + 1);
        indent(level);
        out += QLatin1String("end");
        out += FEol;
    }

private:
    void indent(int level) { out += QString(2 * level, u' '); }
    // Ends the current line and indents the next, so whatever follows starts at the given level.
    void newLine(int level)
    {
        out += FEol;
        indent(level);
    }

    void property(const Property &p, int level)
    {
        indent(level);
        out += QString::fromUtf8(p.name);
        out += QLatin1String(" = ");
        // The value gets the property's level, so its continuation lines indent relative to the
        // property line.
        value(p.value, level);
        out += FEol;
    }

    // Runs of printable ASCII (quote excluded) go inside quotes, every other character as '#' with
    // its UTF-16 code, so "a'b" becomes 'a'#39'b'. An empty string is written as ''.
    void text(const QString &w, int level)
    {
        const qsizetype n = w.size();
        if (n == 0) {
            out += QLatin1String("''");
            return;
        }
        // Continuation lines sit one level deeper than the property.
        ++level;
        // A string too long for one line starts on a fresh line instead of after " = ".
        if (n > kLineLength)
            newLine(level);
        auto plain = [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127 && c != u'\''; };
        qsizetype i = 0;
        qsizetype lineStart = 0;
        while (i < n) {
            bool lineBreak = false;
            if (plain(w[i])) {
                const qsizetype j = i;
                // The run ends at a character that needs '#' or when the line reaches 64
                // characters since lineStart. For 100 plain characters: a run of 64, " +", a new
                // line with lineStart 64, then a run of 36.
                do {
                    ++i;
                } while (i < n && plain(w[i]) && i - lineStart < kLineLength);
                if (i - lineStart >= kLineLength)
                    lineBreak = true;
                out += u'\'';
                out += QStringView(w).sliced(j, i - j);
                out += u'\'';
            } else {
                out += u'#';
                out += QString::number(w[i].unicode());
                ++i;
                // A '#' code counts as one character toward the line length.
                if (i - lineStart >= kLineLength)
                    lineBreak = true;
            }
            // The " +" is written only when more text follows, so a string ending exactly at the
            // limit gets no trailing join.
            if (lineBreak && i < n) {
                out += QLatin1String(" +");
                newLine(level);
                lineStart = i;
            }
        }
    }

    void value(const Value &v, int level)
    {
        switch (v.type) {
        case ValueType::vaNull:
            out += QLatin1String("Null");
            break;
        case ValueType::vaNil:
            out += QLatin1String("nil");
            break;
        case ValueType::vaFalse:
            out += QLatin1String("False");
            break;
        case ValueType::vaTrue:
            out += QLatin1String("True");
            break;
        case ValueType::vaInt8:
        case ValueType::vaInt16:
        case ValueType::vaInt32:
        case ValueType::vaInt64:
            // All integer widths share the integer field and are written the same way.
            out += QString::number(v.integer);
            break;
        case ValueType::vaCurrency:
            // Currency, date and single carry a letter suffix; double and extended are bare
            // floats.
            out += QString::number(v.integer) + u'c';
            break;
        case ValueType::vaExtended:
            out += FloatText(ExtendedToLongDouble(v.raw));
            break;
        case ValueType::vaDouble:
            out += FloatText(FromRaw<double>(v.raw));
            break;
        case ValueType::vaDate:
            out += FloatText(FromRaw<double>(v.raw)) + u'd';
            break;
        case ValueType::vaSingle:
            out += FloatText(FromRaw<float>(v.raw)) + u's';
            break;
        case ValueType::vaString:
        case ValueType::vaLString:
        case ValueType::vaUTF8String:
        case ValueType::vaWString:
            // A string whose text cannot be obtained is written as ''.
            text(v.toText().value_or(QString()), level);
            break;
        case ValueType::vaIdent:
            out += QString::fromUtf8(v.bytes);
            break;
        case ValueType::vaSet: {
            out += u'[';
            bool first = true;
            // Set members go comma-separated inside brackets; an empty set is "[]".
            for (const QByteArray &e : v.set) {
                if (!first)
                    out += QLatin1String(", ");
                first = false;
                out += QString::fromUtf8(e);
            }
            out += u']';
            break;
        }
        case ValueType::vaBinary: {
            out += u'{';
            // Upper-case hex, 64 digits per line, each line one level deeper than the value; the
            // closing brace follows the last digits, and empty data gives "{}".
            const QByteArray hex = v.bytes.toHex().toUpper();
            for (qsizetype at = 0; at < hex.size(); at += 2 * kBytesPerLine) {
                newLine(level + 1);
                out += QLatin1String(hex.mid(at, 2 * kBytesPerLine));
            }
            out += u'}';
            break;
        }
        // Each element gets its own line at level + 1, and nested lists indent further; the
        // parenthesis closes right after the last element.
        case ValueType::vaList:
            out += u'(';
            for (const Value &e : v.list) {
                newLine(level + 1);
                value(e, level + 1);
            }
            out += u')';
            break;
        // Each item is an "item" line (with " [n]" when ordered), its properties two levels
        // deeper, and an "end" one level deeper; '>' follows the last "end".
        case ValueType::vaCollection:
            out += u'<';
            for (const CollectionItem &item : v.items) {
                newLine(level + 1);
                out += QLatin1String("item");
                if (item.order)
                    out += QLatin1String(" [") + QString::number(item.order->integer) + u']';
                out += FEol;
                for (const Property &p : item.properties)
                    property(p, level + 2);
                indent(level + 1);
                out += QLatin1String("end");
            }
            out += u'>';
            break;
        }
    }

    QString FEol;
};

} // namespace

// Uses a fresh writer per call, starting the root at level 0.
QString WriteText(const Object &root, const TextOptions &options)
{
    TextWriter w(options);
    w.object(root, 0);
    return std::move(w.out);
}

// The error, when a pointer is given, takes the reader's error text or "no object" when the reader
// gave none; success writes the text with the default options.
std::optional<QString> DecompileBinary(QByteArrayView stream, QString *error)
{
    ReadResult r = ReadBinary(stream);
    if (!r.ok()) {
        if (error)
            *error = r.error ? r.error->toString() : QStringLiteral("no object");
        return std::nullopt;
    }
    return WriteText(*r.root);
}

} // namespace vantor::skin
