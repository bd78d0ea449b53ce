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

enum class Tok { End, Symbol, Integer, Float, String, Binary, Char };

struct Token {
    Tok kind = Tok::End;
    int line = 1;
    int column = 1;
    QString text;       // Symbol: the word; Integer/Float: the number's characters; Char: the character
    QString string;     // String: the decoded text, unless it is `plain`
    QStringView plain;  // String of one quoted run without doubled quotes: that run, in the text
    QByteArray binary;  // Binary: the data
    qint64 integer = 0; // Integer
    QChar suffix;       // Float: 's', 'c', 'd' or null
};

struct SyntaxError {
    int line;
    int column;
    QString message;
};

bool IsIdentStart(QChar c)
{
    return c == u'_' || c.isLetter();
}
bool IsIdentPart(QChar c)
{
    return c == u'_' || c.isLetterOrNumber();
}
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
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

class Lexer {
public:
    explicit Lexer(QStringView text) : s_(text) {}

    [[noreturn]] void fail(int line, int column, const QString &message) const
    {
        throw SyntaxError{line, column, message};
    }
    [[noreturn]] void failHere(const QString &message) const { fail(line_, column(), message); }

    Token next()
    {
        skipSpace();
        Token t;
        t.line = line_;
        t.column = column();
        if (pos_ >= s_.size())
            return t;
        const QChar c = s_[pos_];
        if (IsIdentStart(c)) {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && IsIdentPart(s_[pos_]))
                ++pos_;
            t.kind = Tok::Symbol;
            t.text = s_.sliced(start, pos_ - start).toString();
        } else if (IsDigit(c) || c == u'$' ||
                   (c == u'-' && pos_ + 1 < s_.size() && (IsDigit(s_[pos_ + 1]) || s_[pos_ + 1] == u'$'))) {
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
            ++pos_;
        }
        return t;
    }

private:
    int column() const { return int(pos_ - lineStart_) + 1; }

    void newline()
    {
        ++line_;
        lineStart_ = pos_;
    }

    void skipSpace()
    {
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_];
            if (c == u'\n') {
                ++pos_;
                newline();
            } else if (c == u'\r') {
                ++pos_;
                if (pos_ < s_.size() && s_[pos_] == u'\n')
                    ++pos_;
                newline();
            } else if (c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == QChar(0xFEFF)) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    void number(Token &t)
    {
        const int col = column();
        const qsizetype start = pos_;
        bool negative = false;
        if (s_[pos_] == u'-') {
            negative = true;
            ++pos_;
        }
        if (s_[pos_] == u'$') {
            ++pos_;
            quint64 v = 0;
            int digits = 0;
            while (pos_ < s_.size() && HexDigit(s_[pos_]) >= 0) {
                if (v >> 60)
                    fail(line_, col, QStringLiteral("hexadecimal number too large"));
                v = (v << 4) | quint64(HexDigit(s_[pos_]));
                ++pos_;
                ++digits;
            }
            if (digits == 0)
                fail(line_, col, QStringLiteral("hexadecimal digits expected after '$'"));
            if (v > quint64(std::numeric_limits<qint64>::max()))
                fail(line_, col, QStringLiteral("hexadecimal number too large"));
            t.kind = Tok::Integer;
            t.integer = negative ? -qint64(v) : qint64(v);
            t.text = s_.sliced(start, pos_ - start).toString();
            return;
        }
        while (pos_ < s_.size() && IsDigit(s_[pos_]))
            ++pos_;
        bool isFloat = false;
        if (pos_ + 1 < s_.size() && s_[pos_] == u'.' && IsDigit(s_[pos_ + 1])) {
            isFloat = true;
            ++pos_;
            while (pos_ < s_.size() && IsDigit(s_[pos_]))
                ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == u'e' || s_[pos_] == u'E')) {
            qsizetype p = pos_ + 1;
            if (p < s_.size() && (s_[p] == u'+' || s_[p] == u'-'))
                ++p;
            if (p < s_.size() && IsDigit(s_[p])) {
                isFloat = true;
                pos_ = p;
                while (pos_ < s_.size() && IsDigit(s_[pos_]))
                    ++pos_;
            }
        }
        t.text = s_.sliced(start, pos_ - start).toString();
        if (pos_ < s_.size()) {
            const QChar sfx = s_[pos_].toLower();
            if ((sfx == u's' || sfx == u'c' || sfx == u'd') && (pos_ + 1 >= s_.size() || !IsIdentPart(s_[pos_ + 1]))) {
                t.suffix = sfx;
                isFloat = true;
                ++pos_;
            }
        }
        if (pos_ < s_.size() && IsIdentPart(s_[pos_]))
            fail(line_, column(), QStringLiteral("unexpected character after number"));
        if (isFloat) {
            t.kind = Tok::Float;
            return;
        }
        t.kind = Tok::Integer;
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
        if (s_[pos_] == u'\'') {
            qsizetype end = pos_ + 1;
            while (end < s_.size() && s_[end] != u'\'' && s_[end] != u'\n' && s_[end] != u'\r')
                ++end;
            const bool closed = end < s_.size() && s_[end] == u'\'';
            const bool more = closed && end + 1 < s_.size() && (s_[end + 1] == u'\'' || s_[end + 1] == u'#');
            if (closed && !more) {
                t.plain = s_.sliced(pos_ + 1, end - pos_ - 1);
                pos_ = end + 1;
                return;
            }
        }
        QString out;
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_];
            if (c == u'\'') {
                const int col = column();
                ++pos_;
                for (;;) {
                    qsizetype run = pos_;
                    while (run < s_.size() && s_[run] != u'\'' && s_[run] != u'\n' && s_[run] != u'\r')
                        ++run;
                    out += s_.sliced(pos_, run - pos_);
                    pos_ = run;
                    if (pos_ >= s_.size() || s_[pos_] == u'\n' || s_[pos_] == u'\r')
                        fail(line_, col, QStringLiteral("unterminated string"));
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'\'') {
                        out += u'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
            } else if (c == u'#') {
                const int col = column();
                ++pos_;
                quint32 code = 0;
                int digits = 0;
                const bool hex = pos_ < s_.size() && s_[pos_] == u'$';
                if (hex)
                    ++pos_;
                while (pos_ < s_.size() && (hex ? HexDigit(s_[pos_]) >= 0 : IsDigit(s_[pos_]))) {
                    code = code * (hex ? 16 : 10) + quint32(hex ? HexDigit(s_[pos_]) : s_[pos_].unicode() - '0');
                    if (code > 0x10FFFF)
                        fail(line_, col, QStringLiteral("character code out of range"));
                    ++pos_;
                    ++digits;
                }
                if (digits == 0)
                    fail(line_, col, QStringLiteral("character code expected after '#'"));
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

    QByteArray binary()
    {
        ++pos_; // '{'
        QByteArray out;
        int high = -1;
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size())
                failHere(QStringLiteral("unterminated binary data, '}' expected"));
            const QChar c = s_[pos_];
            if (c == u'}') {
                if (high >= 0)
                    failHere(QStringLiteral("odd number of hexadecimal digits in binary data"));
                ++pos_;
                return out;
            }
            const int d = HexDigit(c);
            if (d < 0)
                failHere(QStringLiteral("hexadecimal digit expected in binary data"));
            ++pos_;
            if (high < 0) {
                high = d;
            } else {
                out.append(char((high << 4) | d));
                high = -1;
            }
        }
    }

    QStringView s_;
    qsizetype pos_ = 0;
    qsizetype lineStart_ = 0;
    int line_ = 1;
};

class Parser {
public:
    explicit Parser(QStringView text) : lex_(text) { advance(); }

    // Fills `root` as it reads, so that on an error it holds everything read before it: complete
    // properties, and the objects whose header was read.
    void parseRoot(Object &root)
    {
        parseObject(0, root);
        if (tok_.kind != Tok::End)
            error(tok_, QStringLiteral("text after the final 'end'"));
    }

private:
    [[noreturn]] void error(const Token &at, const QString &message) { lex_.fail(at.line, at.column, message); }

    void advance() { tok_ = lex_.next(); }

    bool isChar(char c) const { return tok_.kind == Tok::Char && tok_.text == QLatin1Char(c); }
    bool isSymbol(const char *word) const
    {
        return tok_.kind == Tok::Symbol && tok_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void expectChar(char c, const char *context)
    {
        if (!isChar(c))
            error(tok_, QStringLiteral("'%1' expected %2").arg(QLatin1Char(c)).arg(QLatin1String(context)));
        advance();
    }

    QByteArray expectName(const char *what)
    {
        if (tok_.kind != Tok::Symbol)
            error(tok_, QStringLiteral("%1 expected").arg(QLatin1String(what)));
        QByteArray name = tok_.text.toUtf8();
        if (name.size() > 255)
            error(tok_, QStringLiteral("%1 longer than 255 bytes").arg(QLatin1String(what)));
        advance();
        return name;
    }

    // word(.word)*, as one name
    QByteArray dottedName(const char *what)
    {
        const Token start = tok_;
        QByteArray name = expectName(what);
        while (isChar('.')) {
            advance();
            name += '.';
            name += expectName(what);
        }
        if (name.size() > 255)
            error(start, QStringLiteral("%1 longer than 255 bytes").arg(QLatin1String(what)));
        return name;
    }

    bool atObjectStart()
    {
        // "object X", "inherited X", "inline X" start a child; "Object = 1" is a property.
        if (!isSymbol("object") && !isSymbol("inherited") && !isSymbol("inline"))
            return false;
        Lexer ahead = lex_;
        return ahead.next().kind == Tok::Symbol;
    }

    // Charged where the binary reader charges, so that text and binary agree on what fits.
    void charge(qint64 bytes)
    {
        if (!budget_.Charge(bytes))
            error(tok_, TreeBudget::Refusal());
    }

    void checkDepth(int depth)
    {
        if (depth > kMaxNesting)
            error(tok_, QStringLiteral("nesting deeper than %1 levels").arg(kMaxNesting));
    }

    void parseObject(int depth, Object &o)
    {
        checkDepth(depth);
        charge(TreeCost::kObject);
        if (isSymbol("inherited"))
            o.flags |= Object::ffInherited;
        else if (isSymbol("inline"))
            o.flags |= Object::ffInline;
        else if (!isSymbol("object"))
            error(tok_, QStringLiteral("'object', 'inherited' or 'inline' expected"));
        advance();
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
            if (tok_.kind != Tok::Integer)
                error(tok_, QStringLiteral("child position expected"));
            charge(TreeCost::kValue);
            o.childPos = smallInteger(tok_);
            o.flags |= Object::ffChildPos;
            advance();
            expectChar(']', "after the child position");
        }
        // In the binary form a plain object's class name length byte must stay below the prefix
        // marker 0xF0.
        if (o.flags == 0 && o.className.size() >= 0xF0)
            error(tok_, QStringLiteral("class name longer than 239 bytes"));
        while (!isSymbol("end") && !atObjectStart()) {
            if (tok_.kind == Tok::End)
                error(tok_, QStringLiteral("'end' expected"));
            o.properties.push_back(parseProperty(depth));
        }
        while (atObjectStart()) {
            o.children.emplace_back();
            parseObject(depth + 1, o.children.back());
        }
        if (!isSymbol("end"))
            error(tok_, QStringLiteral("'end' expected"));
        advance();
    }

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
        p.value = parseValue(depth + 1, false);
        return p;
    }

    Value parseValue(int depth, bool inList)
    {
        checkDepth(depth);
        charge(TreeCost::kValue);
        const Token t = tok_;
        switch (t.kind) {
        case Tok::End:
            error(t, QStringLiteral("value expected"));
        case Tok::Integer:
            advance();
            return Value::Integer(t.integer);
        case Tok::Float:
            advance();
            return floatValue(t);
        case Tok::String: {
            advance();
            if (!isChar('+'))
                return t.plain.isNull() ? Value::Text(t.string) : Value::Text(t.plain);
            QString text = t.plain.isNull() ? t.string : t.plain.toString();
            while (isChar('+')) {
                advance();
                if (tok_.kind != Tok::String)
                    error(tok_, QStringLiteral("string expected after '+'"));
                if (tok_.plain.isNull())
                    text += tok_.string;
                else
                    text += tok_.plain;
                advance();
            }
            return Value::Text(text);
        }
        case Tok::Binary:
            advance();
            return Value::Binary(t.binary);
        case Tok::Symbol: {
            if (isSymbol("true") || isSymbol("false") || isSymbol("nil") || isSymbol("null")) {
                const bool isNull = isSymbol("null");
                Value v = isSymbol("true")    ? Value::Boolean(true)
                          : isSymbol("false") ? Value::Boolean(false)
                          : isNull            ? Value::Null()
                                              : Value::Nil();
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
        if (isChar('[')) {
            advance();
            QList<QByteArray> elements;
            if (!isChar(']')) {
                for (;;) {
                    if (tok_.kind == Tok::Symbol || tok_.kind == Tok::Integer) {
                        QByteArray e = tok_.text.toUtf8();
                        if (e.size() > 255)
                            error(tok_, QStringLiteral("set element longer than 255 bytes"));
                        charge(TreeCost::kSetElement);
                        elements.push_back(std::move(e));
                        advance();
                    } else {
                        error(tok_, QStringLiteral("set element expected"));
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
            while (!isChar(')'))
                values.push_back(parseValue(depth + 1, true));
            advance();
            return Value::List(std::move(values));
        }
        if (isChar('<')) {
            advance();
            std::vector<CollectionItem> items;
            while (!isChar('>')) {
                if (!isSymbol("item"))
                    error(tok_, QStringLiteral("'item' or '>' expected"));
                advance();
                checkDepth(depth + 1);
                charge(TreeCost::kItem);
                CollectionItem item;
                if (isChar('[')) {
                    advance();
                    if (tok_.kind != Tok::Integer)
                        error(tok_, QStringLiteral("item order expected"));
                    charge(TreeCost::kValue);
                    item.order = smallInteger(tok_);
                    advance();
                    expectChar(']', "after the item order");
                }
                while (!isSymbol("end")) {
                    if (tok_.kind == Tok::End)
                        error(tok_, QStringLiteral("'end' expected"));
                    item.properties.push_back(parseProperty(depth + 1));
                }
                advance();
                items.push_back(std::move(item));
            }
            advance();
            return Value::Collection(std::move(items));
        }
        error(t, QStringLiteral("value expected, found '%1'").arg(t.text));
    }

    Value floatValue(const Token &t)
    {
        QString digits = t.text;
        const std::string s = digits.toStdString();
        const char *b = s.data();
        const char *e = s.data() + s.size();
        // from_chars takes no leading '+'; the lexer never produces one.
        if (t.suffix == u'c') {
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
        long double v = 0;
        if (!platform::ParseLongDouble(s, &v))
            error(t, QStringLiteral("number out of range: %1").arg(t.text));
        return Value::Extended(v);
    }

    Lexer lex_;
    Token tok_;
    TreeBudget budget_;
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
    DropHeaderless(o.children.back());
    if (o.children.back().className.isEmpty())
        o.children.pop_back();
}
} // namespace

ParseResult ParseText(QStringView text)
{
    ParseResult result;
    Object root;
    try {
        Parser parser(text);
        parser.parseRoot(root);
        result.root = std::move(root);
    } catch (const SyntaxError &e) {
        result.error = TextError{e.line, e.column, e.message};
        DropHeaderless(root);
        if (!root.className.isEmpty())
            result.partial = std::move(root);
    }
    return result;
}

QString DecodeTextForm(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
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
