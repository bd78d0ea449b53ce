// Parser of the text form. A small lexer keeps line and column of every token so each error can
// name where it happened; the parser builds the object tree, choosing binary value types as the
// toolkit's compiler does.
#include "format/textformat.h"

#include "format/binaryformat.h"
#include "platform/codepage.h"
#include "platform/number.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vantor::skin {

namespace {

// End marks the end of the input. Char is any single character of no other class, such as '=',
// ':', '[', '+', '(' or '<'.
enum class Tok { End, Symbol, Integer, Float, String, Binary, Char };

// Each token records the line and column where it starts, so the parser can report an error at it.
// Which payload fields are filled depends on kind.
struct Token {
    Tok kind = Tok::End;
    int line = 1;
    int column = 1;
    QString text;       // Symbol: the word; Integer/Float: the number's characters; Char: the character
    QString string;     // String: the decoded text, unless it is `plain`
    // This view points into the text given to the Lexer and stays valid only as long as that text
    // does. A null view means the value is in string.
    QStringView plain;  // String of one quoted run without doubled quotes: that run, in the text
    QByteArray binary;  // Binary: the data
    qint64 integer = 0; // Integer
    QChar suffix;       // Float: 's', 'c', 'd' or null
};

// Thrown by the lexer and parser at the first error and caught only in ParseText. Parsing never
// recovers and continues after an error.
struct SyntaxError {
    int line;
    int column;
    QString message;
};

// QChar::isLetter accepts any Unicode letter, so identifiers are not limited to ASCII.
bool IsIdentStart(QChar c)
{
    return c == u'_' || c.isLetter();
}
bool IsIdentPart(QChar c)
{
    return c == u'_' || c.isLetterOrNumber();
}
// Only ASCII digits count, because the token text is later read by from_chars, which takes nothing
// else.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
// Returns the value of a hexadecimal digit in either letter case, or -1 for any other character.
// Callers test for a negative result.
int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// Reads tokens on demand from a view of the text, keeping the current line and the position where
// it starts so that columns can be derived. It holds only plain values and a view, so a copy can
// read ahead without disturbing the original.
class Lexer {
public:
    explicit Lexer(QStringView text) : FText(text) {}

    // Errors unwind by exception, so a return from any lexer or parser method means that step
    // succeeded.
    [[noreturn]] void fail(int line, int column, const QString &message) const
    {
        throw SyntaxError{line, column, message};
    }
    [[noreturn]] void failHere(const QString &message) const { fail(FLine, column(), message); }

    // Skips white space and line breaks, then picks the token class from the first character. At
    // the end of the input it returns a Tok::End token that carries the final position.
    Token next()
    {
        skipSpace();
        Token t;
        t.line = FLine;
        t.column = column();
        if (FPos >= FText.size())
            return t;
        const QChar c = FText[FPos];
        if (IsIdentStart(c)) {
            const qsizetype start = FPos;
            while (FPos < FText.size() && IsIdentPart(FText[FPos]))
                ++FPos;
            t.kind = Tok::Symbol;
            t.text = FText.sliced(start, FPos - start).toString();
        } else if (IsDigit(c) || c == u'$' ||
                   (c == u'-' && FPos + 1 < FText.size() && (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == u'$'))) {
            number(t);
        } else if (c == u'\'' || c == u'#') {
            t.kind = Tok::String;
            quoted(t);
        } else if (c == u'{') {
            t.kind = Tok::Binary;
            t.binary = binary();
        } else {
            t.kind = Tok::Char;
            t.text = c;
            ++FPos;
        }
        return t;
    }

private:
    // The 1-based column, in UTF-16 code units, counted from the position just after the last line
    // break.
    int column() const { return int(FPos - FLineStart) + 1; }

    void newline()
    {
        ++FLine;
        FLineStart = FPos;
    }

    void skipSpace()
    {
        while (FPos < FText.size()) {
            const QChar c = FText[FPos];
            if (c == u'\n') {
                ++FPos;
                newline();
            } else if (c == u'\r') {
                ++FPos;
                if (FPos < FText.size() && FText[FPos] == u'\n')
                    ++FPos;
                newline();
            } else if (c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == QChar(0xFEFF)) {
                ++FPos;
            } else {
                break;
            }
        }
    }

    // Reads a decimal number with an optional fraction and exponent, or a '$' hexadecimal integer.
    // A fraction, an exponent or a suffix makes the token a Float; anything else is an Integer.
    void number(Token &t)
    {
        const int col = column();
        const qsizetype start = FPos;
        bool negative = false;
        if (FText[FPos] == u'-') {
            negative = true;
            ++FPos;
        }
        if (FText[FPos] == u'$') {
            ++FPos;
            quint64 v = 0;
            int digits = 0;
            while (FPos < FText.size() && HexDigit(FText[FPos]) >= 0) {
                // Refused before shifting whenever any of the top four bits is set, because the
                // shift would lose them. For example, a 17th hex digit after a nonzero first digit
                // always fails here.
                if (v >> 60)
                    fail(FLine, col, QStringLiteral("hexadecimal number too large"));
                v = (v << 4) | quint64(HexDigit(FText[FPos]));
                ++FPos;
                ++digits;
            }
            if (digits == 0)
                fail(FLine, col, QStringLiteral("hexadecimal digits expected after '$'"));
            // The bound is the positive maximum whatever the sign. So $8000000000000000 is refused
            // even with a leading '-'.
            if (v > quint64(std::numeric_limits<qint64>::max()))
                fail(FLine, col, QStringLiteral("hexadecimal number too large"));
            t.kind = Tok::Integer;
            t.integer = negative ? -qint64(v) : qint64(v);
            t.text = FText.sliced(start, FPos - start).toString();
            return;
        }
        while (FPos < FText.size() && IsDigit(FText[FPos]))
            ++FPos;
        bool isFloat = false;
        // A '.' counts as a fraction only when a digit follows it. Otherwise the '.' is left for
        // the next token.
        if (FPos + 1 < FText.size() && FText[FPos] == u'.' && IsDigit(FText[FPos + 1])) {
            isFloat = true;
            ++FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos]))
                ++FPos;
        }
        // An 'e' without digits after it is not an exponent. It stays in place and is then
        // rejected below as a character glued to the number, as in 12e.
        if (FPos < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E')) {
            qsizetype p = FPos + 1;
            if (p < FText.size() && (FText[p] == u'+' || FText[p] == u'-'))
                ++p;
            if (p < FText.size() && IsDigit(FText[p])) {
                isFloat = true;
                FPos = p;
                while (FPos < FText.size() && IsDigit(FText[FPos]))
                    ++FPos;
            }
        }
        // The text is taken before any suffix. Float tokens therefore hand floatValue only the
        // number, and the suffix goes into t.suffix.
        t.text = FText.sliced(start, FPos - start).toString();
        if (FPos < FText.size()) {
            const QChar sfx = FText[FPos].toLower();
            // The letters s, c or d, in either case, are a suffix only when no identifier
            // character follows. So 1.5s and 2D are floats, while 1.5sx is an error.
            if ((sfx == u's' || sfx == u'c' || sfx == u'd') &&
                (FPos + 1 >= FText.size() || !IsIdentPart(FText[FPos + 1]))) {
                t.suffix = sfx;
                isFloat = true;
                ++FPos;
            }
        }
        // A letter, digit or underscore glued to the number is an error, so 12ab never splits into
        // two tokens.
        if (FPos < FText.size() && IsIdentPart(FText[FPos]))
            fail(FLine, column(), QStringLiteral("unexpected character after number"));
        if (isFloat) {
            t.kind = Tok::Float;
            return;
        }
        t.kind = Tok::Integer;
        // The text here is ASCII digits with an optional '-', so from_chars must consume all of
        // it. A value such as 9223372036854775808 fails as out of range.
        const std::string ascii = t.text.toStdString();
        const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), t.integer);
        if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size())
            fail(t.line, col, QStringLiteral("integer out of range: %1").arg(t.text));
    }

    // Quoted runs and #NNN characters, without space between them. A string that is one quoted
    // run without doubled quotes stays a view of the text: a caption may be megabytes long, and
    // is copied only once, into its value.
    void quoted(Token &t)
    {
        // The fast path applies only when the first quoted run closes on the same line and no
        // quote or '#' follows it directly. Every other string, including an unterminated one, is
        // rebuilt or rejected by the loop below.
        if (FText[FPos] == u'\'') {
            qsizetype end = FPos + 1;
            while (end < FText.size() && FText[end] != u'\'' && FText[end] != u'\n' && FText[end] != u'\r')
                ++end;
            const bool closed = end < FText.size() && FText[end] == u'\'';
            const bool more = closed && end + 1 < FText.size() && (FText[end + 1] == u'\'' || FText[end + 1] == u'#');
            if (closed && !more) {
                t.plain = FText.sliced(FPos + 1, end - FPos - 1);
                FPos = end + 1;
                return;
            }
        }
        QString out;
        // Quoted runs and # codes may alternate with no space between them. The loop stops at the
        // first other character, which belongs to the next token.
        while (FPos < FText.size()) {
            const QChar c = FText[FPos];
            if (c == u'\'') {
                const int col = column();
                ++FPos;
                for (;;) {
                    qsizetype run = FPos;
                    while (run < FText.size() && FText[run] != u'\'' && FText[run] != u'\n' && FText[run] != u'\r')
                        ++run;
                    out += FText.sliced(FPos, run - FPos);
                    FPos = run;
                    if (FPos >= FText.size() || FText[FPos] == u'\n' || FText[FPos] == u'\r')
                        fail(FLine, col, QStringLiteral("unterminated string"));
                    // Two quotes in a row inside a run stand for one quote character, and the run
                    // continues. For example, 'it''s' reads as it's.
                    if (FPos + 1 < FText.size() && FText[FPos + 1] == u'\'') {
                        out += u'\'';
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
            } else if (c == u'#') {
                const int col = column();
                ++FPos;
                quint32 code = 0;
                int digits = 0;
                const bool hex = FPos < FText.size() && FText[FPos] == u'$';
                if (hex)
                    ++FPos;
                while (FPos < FText.size() && (hex ? HexDigit(FText[FPos]) >= 0 : IsDigit(FText[FPos]))) {
                    code = code * (hex ? 16 : 10) + quint32(hex ? HexDigit(FText[FPos]) : FText[FPos].unicode() - '0');
                    // Checked after each digit, so the value is refused as soon as it passes
                    // U+10FFFF, long before quint32 could overflow.
                    if (code > 0x10FFFF)
                        fail(FLine, col, QStringLiteral("character code out of range"));
                    ++FPos;
                    ++digits;
                }
                if (digits == 0)
                    fail(FLine, col, QStringLiteral("character code expected after '#'"));
                // Codes above 0xFFFF become a surrogate pair through fromUcs4. Smaller codes are
                // appended as a single UTF-16 unit.
                if (code > 0xFFFF) {
                    const char32_t cp = code;
                    out += QString::fromUcs4(&cp, 1);
                } else {
                    out += QChar(char16_t(code));
                }
            } else {
                break;
            }
        }
        t.string = std::move(out);
    }

    // Pairs of hex digits form bytes, high nibble first. White space and line breaks may fall
    // anywhere, even between the two digits of one byte, so {0 A FF} reads as the bytes 0A FF.
    QByteArray binary()
    {
        ++FPos; // '{'
        QByteArray out;
        int high = -1;
        for (;;) {
            skipSpace();
            if (FPos >= FText.size())
                failHere(QStringLiteral("unterminated binary data, '}' expected"));
            const QChar c = FText[FPos];
            if (c == u'}') {
                if (high >= 0)
                    failHere(QStringLiteral("odd number of hexadecimal digits in binary data"));
                ++FPos;
                return out;
            }
            const int d = HexDigit(c);
            if (d < 0)
                failHere(QStringLiteral("hexadecimal digit expected in binary data"));
            ++FPos;
            if (high < 0) {
                high = d;
            } else {
                out.append(char((high << 4) | d));
                high = -1;
            }
        }
    }

    // A view only, so the caller's text must outlive the lexer and every token's plain view.
    QStringView FText;
    qsizetype FPos = 0;
    qsizetype FLineStart = 0;
    int FLine = 1;
};

// A recursive-descent parser with one token of lookahead in FTok. The constructor reads the first
// token, so each method starts at its current token and advances past whatever it consumes.
class Parser {
public:
    explicit Parser(QStringView text) : FLex(text) { advance(); }

    // Fills `root` as it reads, so that on an error it holds everything read before it: complete
    // properties, and the objects whose header was read.
    void parseRoot(Object &root)
    {
        parseObject(0, root);
        if (FTok.kind != Tok::End)
            error(FTok, QStringLiteral("text after the final 'end'"));
    }

private:
    [[noreturn]] void error(const Token &at, const QString &message) { FLex.fail(at.line, at.column, message); }

    void advance() { FTok = FLex.next(); }

    bool isChar(char c) const { return FTok.kind == Tok::Char && FTok.text == QLatin1Char(c); }
    // Keywords compare without regard to case, so END, End and end all match.
    bool isSymbol(const char *word) const
    {
        return FTok.kind == Tok::Symbol && FTok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void expectChar(char c, const char *context)
    {
        if (!isChar(c))
            error(FTok, QStringLiteral("'%1' expected %2").arg(QLatin1Char(c)).arg(QLatin1String(context)));
        advance();
    }

    QByteArray expectName(const char *what)
    {
        if (FTok.kind != Tok::Symbol)
            error(FTok, QStringLiteral("%1 expected").arg(QLatin1String(what)));
        // The limit applies to the UTF-8 length, so a name made of non-ASCII letters reaches it
        // with fewer characters.
        QByteArray name = FTok.text.toUtf8();
        if (name.size() > 255)
            error(FTok, QStringLiteral("%1 longer than 255 bytes").arg(QLatin1String(what)));
        advance();
        return name;
    }

    // word(.word)*, as one name
    QByteArray dottedName(const char *what)
    {
        const Token start = FTok;
        QByteArray name = expectName(what);
        while (isChar('.')) {
            advance();
            name += '.';
            name += expectName(what);
        }
        // Each part passed the limit on its own. The joined name, dots included, is checked again
        // and reported at its first part.
        if (name.size() > 255)
            error(start, QStringLiteral("%1 longer than 255 bytes").arg(QLatin1String(what)));
        return name;
    }

    bool atObjectStart()
    {
        // "object X", "inherited X", "inline X" start a child; "Object = 1" is a property.
        if (!isSymbol("object") && !isSymbol("inherited") && !isSymbol("inline"))
            return false;
        // Peeks at the next token on a copy of the lexer, leaving FLex and FTok untouched.
        Lexer ahead = FLex;
        return ahead.next().kind == Tok::Symbol;
    }

    // Charged where the binary reader charges, so that text and binary agree on what fits.
    void charge(qint64 bytes)
    {
        // TreeBudget caps the memory a parsed tree may take. Going over it is reported as an error
        // at the current token.
        if (!FBudget.Charge(bytes))
            error(FTok, TreeBudget::Refusal());
    }

    void checkDepth(int depth)
    {
        // Depth grows for child objects, property values, list elements and collection items
        // alike. This bounds the mutual recursion of parseObject and parseValue.
        if (depth > kMaxNesting)
            error(FTok, QStringLiteral("nesting deeper than %1 levels").arg(kMaxNesting));
    }

    // The order is: header, then all properties, then child objects, then 'end'. A property
    // written after a child therefore fails with 'end' expected.
    void parseObject(int depth, Object &o)
    {
        checkDepth(depth);
        // The object is depth-checked and charged before its header is read, so it counts even if
        // the header fails.
        charge(TreeCost::kObject);
        if (isSymbol("inherited"))
            o.flags |= Object::ffInherited;
        else if (isSymbol("inline"))
            o.flags |= Object::ffInline;
        else if (!isSymbol("object"))
            error(FTok, QStringLiteral("'object', 'inherited' or 'inline' expected"));
        advance();
        // With a ':' after it, the first word is the object's name. Without one, the word is the
        // class name and no name is set, as in 'object TPanel'.
        const QByteArray first = expectName("object name or class name");
        if (isChar(':')) {
            advance();
            o.name = first;
            o.className = expectName("class name");
        } else {
            o.className = first;
        }
        if (isChar('[')) {
            advance();
            if (FTok.kind != Tok::Integer)
                error(FTok, QStringLiteral("child position expected"));
            charge(TreeCost::kValue);
            o.childPos = smallInteger(FTok);
            o.flags |= Object::ffChildPos;
            advance();
            expectChar(']', "after the child position");
        }
        // In the binary form a plain object's class name length byte must stay below the prefix
        // marker 0xF0.
        if (o.flags == 0 && o.className.size() >= 0xF0)
            error(FTok, QStringLiteral("class name longer than 239 bytes"));
        // Properties are read until 'end' or an object keyword that atObjectStart accepts. The end
        // of the input here is reported instead of looping.
        while (!isSymbol("end") && !atObjectStart()) {
            if (FTok.kind == Tok::End)
                error(FTok, QStringLiteral("'end' expected"));
            o.properties.push_back(parseProperty(depth));
        }
        while (atObjectStart()) {
            // The child is added before it is parsed, so whatever was read of it stays in the tree
            // on an error. DropHeaderless removes it later if its class name was never read.
            o.children.emplace_back();
            parseObject(depth + 1, o.children.back());
        }
        if (!isSymbol("end"))
            error(FTok, QStringLiteral("'end' expected"));
        advance();
    }

    // Child positions and item orders must fit in 32 bits. Any number that Value::Integer types as
    // vaInt64 is refused.
    Value smallInteger(const Token &t)
    {
        Value v = Value::Integer(t.integer);
        if (v.type == ValueType::vaInt64)
            error(t, QStringLiteral("number does not fit 32 bits"));
        return v;
    }

    Property parseProperty(int depth)
    {
        charge(TreeCost::kProperty);
        Property p;
        p.name = dottedName("property name");
        expectChar('=', "after the property name");
        // The value sits one level below its object, so deeply nested lists count toward
        // kMaxNesting.
        p.value = parseValue(depth + 1, false);
        return p;
    }

    Value parseValue(int depth, bool inList)
    {
        checkDepth(depth);
        charge(TreeCost::kValue);
        // Copied because advance() replaces FTok while this token is still needed for the value
        // and for error positions.
        const Token t = FTok;
        switch (t.kind) {
        case Tok::End:
            // error() never returns, so this case does not fall through.
            error(t, QStringLiteral("value expected"));
        case Tok::Integer:
            advance();
            return Value::Integer(t.integer);
        case Tok::Float:
            advance();
            return floatValue(t);
        case Tok::String: {
            advance();
            // A string with no '+' after it is returned directly from the token. With '+', the
            // pieces are joined into one text, so 'ab' + 'c' gives abc.
            if (!isChar('+'))
                return t.plain.isNull() ? Value::Text(t.string) : Value::Text(t.plain);
            QString text = t.plain.isNull() ? t.string : t.plain.toString();
            while (isChar('+')) {
                advance();
                if (FTok.kind != Tok::String)
                    error(FTok, QStringLiteral("string expected after '+'"));
                if (FTok.plain.isNull())
                    text += FTok.string;
                else
                    text += FTok.plain;
                advance();
            }
            return Value::Text(text);
        }
        case Tok::Binary:
            advance();
            return Value::Binary(t.binary);
        case Tok::Symbol: {
            // True, False, nil and Null are keywords in any letter case. Every other symbol is an
            // identifier and may be dotted, as in a.b.
            if (isSymbol("true") || isSymbol("false") || isSymbol("nil") || isSymbol("null")) {
                const bool isNull = isSymbol("null");
                Value v = isSymbol("true")    ? Value::Boolean(true)
                          : isSymbol("false") ? Value::Boolean(false)
                          : isNull            ? Value::Null()
                                              : Value::Nil();
                // Null is refused inside '( ... )' lists, while nil is accepted anywhere.
                if (isNull && inList)
                    error(t, QStringLiteral("Null cannot stand inside a list"));
                advance();
                return v;
            }
            return Value::Ident(dottedName("identifier"));
        }
        case Tok::Char:
            break;
        }
        // Set elements are words or integers separated by commas. An empty set '[]' is allowed,
        // but a trailing comma fails with 'set element expected'.
        if (isChar('[')) {
            advance();
            QList<QByteArray> elements;
            if (!isChar(']')) {
                for (;;) {
                    if (FTok.kind == Tok::Symbol || FTok.kind == Tok::Integer) {
                        QByteArray e = FTok.text.toUtf8();
                        if (e.size() > 255)
                            error(FTok, QStringLiteral("set element longer than 255 bytes"));
                        charge(TreeCost::kSetElement);
                        elements.push_back(std::move(e));
                        advance();
                    } else {
                        error(FTok, QStringLiteral("set element expected"));
                    }
                    if (isChar(']'))
                        break;
                    expectChar(',', "or ']' in a set");
                }
            }
            advance();
            return Value::Set(std::move(elements));
        }
        if (isChar('(')) {
            advance();
            std::vector<Value> values;
            // Lists have no separators: values follow one another until ')'. The end of the input
            // inside a list is reported by parseValue as 'value expected'.
            while (!isChar(')'))
                values.push_back(parseValue(depth + 1, true));
            advance();
            return Value::List(std::move(values));
        }
        if (isChar('<')) {
            advance();
            std::vector<CollectionItem> items;
            // Each item is 'item', an optional [order], then properties only, then 'end'. Objects
            // cannot appear inside an item.
            while (!isChar('>')) {
                if (!isSymbol("item"))
                    error(FTok, QStringLiteral("'item' or '>' expected"));
                advance();
                checkDepth(depth + 1);
                charge(TreeCost::kItem);
                CollectionItem item;
                if (isChar('[')) {
                    advance();
                    if (FTok.kind != Tok::Integer)
                        error(FTok, QStringLiteral("item order expected"));
                    charge(TreeCost::kValue);
                    item.order = smallInteger(FTok);
                    advance();
                    expectChar(']', "after the item order");
                }
                while (!isSymbol("end")) {
                    if (FTok.kind == Tok::End)
                        error(FTok, QStringLiteral("'end' expected"));
                    item.properties.push_back(parseProperty(depth + 1));
                }
                advance();
                items.push_back(std::move(item));
            }
            advance();
            return Value::Collection(std::move(items));
        }
        // Any other character, such as a stray ')' or '=', ends up here and is named in the
        // message.
        error(t, QStringLiteral("value expected, found '%1'").arg(t.text));
    }

    // The value is built from the number's text alone. The suffix picks the type: c is currency, s
    // is single, d is date, and no suffix is extended.
    Value floatValue(const Token &t)
    {
        QString digits = t.text;
        const std::string s = digits.toStdString();
        const char *b = s.data();
        const char *e = s.data() + s.size();
        // from_chars takes no leading '+'; the lexer never produces one.
        if (t.suffix == u'c') {
            // A whole number such as 12c is passed to Value::Currency as read. A fractional one
            // must lie within about ±9.2e18 and is rounded with llround.
            qint64 raw = 0;
            auto r = std::from_chars(b, e, raw);
            if (r.ec == std::errc() && r.ptr == e)
                return Value::Currency(raw);
            long double v = 0;
            r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e || !(std::fabs(v) < 9.2e18L))
                error(t, QStringLiteral("currency out of range: %1").arg(t.text));
            return Value::Currency(qint64(std::llround(v)));
        }
        if (t.suffix == u's') {
            float v = 0;
            auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e)
                error(t, QStringLiteral("number out of range: %1").arg(t.text));
            return Value::Single(v);
        }
        if (t.suffix == u'd') {
            double v = 0;
            auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e)
                error(t, QStringLiteral("number out of range: %1").arg(t.text));
            return Value::Date(v);
        }
        // Unsuffixed floats are read by platform::ParseLongDouble instead of from_chars.
        long double v = 0;
        if (!platform::ParseLongDouble(s, &v))
            error(t, QStringLiteral("number out of range: %1").arg(t.text));
        return Value::Extended(v);
    }

    Lexer FLex;
    Token FTok;
    TreeBudget FBudget;
};

} // namespace

QString TextError::toString() const
{
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
}

namespace {
// After an error only the last object on each level can be unfinished; one whose class name was
// never read is dropped.
void DropHeaderless(Object &o)
{
    if (o.children.empty())
        return;
    // The recursion runs first, so a headerless last grandchild is removed before its parent is
    // tested.
    DropHeaderless(o.children.back());
    if (o.children.back().className.isEmpty())
        o.children.pop_back();
}
} // namespace

ParseResult ParseText(QStringView text)
{
    ParseResult result;
    // root is declared outside the try, so after a SyntaxError it still holds what parseRoot
    // filled in before the throw.
    Object root;
    try {
        Parser parser(text);
        parser.parseRoot(root);
        result.root = std::move(root);
    } catch (const SyntaxError &e) {
        result.error = TextError{e.line, e.column, e.message};
        DropHeaderless(root);
        // A partial tree is kept only when the root's own class name was read. Otherwise only the
        // error is returned.
        if (!root.className.isEmpty())
            result.partial = std::move(root);
    }
    return result;
}

QString DecodeTextForm(QByteArrayView bytes)
{
    // The UTF-8 byte order mark is removed before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // If any byte sequence is invalid UTF-8, the whole text is reread in the ANSI code page, never
    // as a mix of the two.
    if (utf8.hasError())
        text = platform::FromAnsi(bytes);
    return text;
}

ParseResult ParseTextBytes(QByteArrayView bytes)
{
    return ParseText(DecodeTextForm(bytes));
}

std::optional<QByteArray> CompileText(QByteArrayView textBytes, QString *error)
{
    ParseResult parsed = ParseTextBytes(textBytes);
    // Unlike BuildSkinBlock, any damage is an error here, and the partial tree is not used.
    if (!parsed.ok()) {
        if (error)
            *error = parsed.error ? parsed.error->toString() : QStringLiteral("no object");
        return std::nullopt;
    }
    QString why;
    auto binary = WriteBinary(*parsed.root, &why);
    if (!binary && error)
        *error = why;
    return binary;
}

} // namespace vantor::skin
