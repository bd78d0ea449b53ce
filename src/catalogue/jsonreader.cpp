#include "catalogue/jsonreader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

namespace vantor::json {
namespace {

// QJsonDocument refuses documents nested deeper than this.
constexpr int kNestingLimit = 1024;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One UTF-8 character as Qt's decoder takes it (no overlong forms, no surrogates, nothing past
// U+10FFFF): the bytes it takes, 0 when the bytes are no character.
int Utf8Length(const char *p, const char *end)
{
    const auto b = uchar(*p);
    if (b < 0x80)
        return 1;
    int n = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        const auto t = uchar(p[i]);
        if ((t & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

// The characters a number takes, scanned as QJsonDocument scans them; `isInt` tells whether it
// reads the number as an integer first.
const char *ScanNumber(const char *p, const char *end, bool *isInt)
{
    *isInt = true;
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0') {
        ++p;
    } else {
        while (p < end && IsDigit(*p))
            ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && IsDigit(*p)) {
            *isInt = *isInt && *p == '0';
            ++p;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        *isInt = false;
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        while (p < end && IsDigit(*p))
            ++p;
    }
    return p;
}

// The check of the whole text: QJsonDocument's parser step by step, building nothing.
class Checker {
public:
    explicit Checker(QByteArrayView text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    TSpan Run()
    {
        if (end_ - p_ > 3 && uchar(p_[0]) == 0xEF && uchar(p_[1]) == 0xBB && uchar(p_[2]) == 0xBF)
            p_ += 3;
        const char token = NextToken();
        const char *start = p_ - 1;
        TSpan root;
        if (token == '[' && Array())
            root.kind = TSpan::Array;
        else if (token == '{' && Object())
            root.kind = TSpan::Object;
        else
            return {};
        root.begin = start - begin_;
        root.end = p_ - begin_;
        if (EatSpace())
            return {}; // garbage at the end
        return root;
    }

private:
    bool EatSpace()
    {
        while (p_ < end_ && IsSpace(*p_))
            ++p_;
        return p_ < end_;
    }

    // The next structural character, consumed; 0 for anything else (consumed too).
    char NextToken()
    {
        if (!EatSpace())
            return 0;
        const char t = *p_++;
        switch (t) {
        case '[':
        case '{':
        case ':':
        case ',':
        case ']':
        case '}':
        case '"':
            return t;
        default:
            return 0;
        }
    }

    bool Object()
    {
        if (++depth_ > kNestingLimit)
            return false;
        char token = NextToken();
        while (token == '"') {
            if (!String())
                return false;
            if (NextToken() != ':' || !EatSpace() || !Value())
                return false;
            token = NextToken();
            if (token != ',')
                break;
            token = NextToken();
            if (token == '}')
                return false; // a member is missing after the comma
        }
        if (token != '}')
            return false;
        --depth_;
        return true;
    }

    bool Array()
    {
        if (++depth_ > kNestingLimit)
            return false;
        if (!EatSpace())
            return false;
        if (*p_ == ']') {
            NextToken();
        } else {
            for (;;) {
                if (!EatSpace() || !Value())
                    return false;
                const char token = NextToken();
                if (token == ']')
                    break;
                if (token != ',')
                    return false;
            }
        }
        --depth_;
        return true;
    }

    // "ull", "rue", "alse" after their first letter, with the room QJsonDocument asks for.
    bool Literal(const char *rest, qsizetype room)
    {
        if (end_ - p_ < room)
            return false;
        for (; *rest; ++rest)
            if (*p_++ != *rest)
                return false;
        return true;
    }

    bool Value()
    {
        switch (*p_++) {
        case 'n':
            return Literal("ull", 4);
        case 't':
            return Literal("rue", 4);
        case 'f':
            return Literal("alse", 5);
        case '"':
            return String();
        case '[':
            return Array();
        case '{':
            return Object();
        case ',':
        case '}':
        case ']':
            return false;
        default:
            --p_;
            return Number();
        }
    }

    bool Number()
    {
        bool isInt = true;
        const char *start = p_;
        p_ = ScanNumber(p_, end_, &isInt);
        if (p_ >= end_)
            return false; // the text ends inside a number
        const QByteArray number = QByteArray::fromRawData(start, p_ - start);
        bool ok = false;
        if (isInt) {
            (void)number.toLongLong(&ok);
            if (ok)
                return true;
        }
        (void)number.toDouble(&ok);
        return ok;
    }

    // After the opening quote.
    bool String()
    {
        while (p_ < end_ && *p_ != '"') {
            if (*p_ == '\\') {
                ++p_;
                if (p_ >= end_)
                    return false;
                // Any character may follow a backslash; only \u wants four hexadecimal digits.
                if (*p_++ == 'u') {
                    if (p_ > end_ - 4)
                        return false;
                    for (int i = 0; i < 4; ++i)
                        if (HexValue(*p_++) < 0)
                            return false;
                }
                continue;
            }
            const int n = Utf8Length(p_, end_);
            if (n == 0)
                return false;
            p_ += n;
        }
        ++p_;
        return p_ < end_;
    }

    const char *begin_;
    const char *p_;
    const char *end_;
    int depth_ = 0;
};

} // namespace

TReader::TReader(QByteArrayView utf8) : text_(utf8)
{
    root_ = Checker(utf8).Run();
}

qsizetype TReader::SkipSpace(qsizetype at) const
{
    while (at < text_.size() && IsSpace(text_[at]))
        ++at;
    return at;
}

TSpan TReader::SpanAt(qsizetype at) const
{
    // The text was checked: every value is complete and well formed.
    auto stringEnd = [this](qsizetype i) { // i after the opening quote; returns past the closing one
        while (text_[i] != '"')
            i += text_[i] == '\\' ? 2 : 1;
        return i + 1;
    };
    TSpan s;
    s.begin = at;
    switch (text_[at]) {
    case '{':
    case '[': {
        s.kind = text_[at] == '{' ? TSpan::Object : TSpan::Array;
        int depth = 0;
        qsizetype i = at;
        do {
            const char c = text_[i];
            if (c == '"') {
                i = stringEnd(i + 1);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            ++i;
        } while (depth > 0);
        s.end = i;
        return s;
    }
    case '"':
        s.kind = TSpan::String;
        s.end = stringEnd(at + 1);
        return s;
    case 't':
        s.kind = TSpan::True;
        s.end = at + 4;
        return s;
    case 'f':
        s.kind = TSpan::False;
        s.end = at + 5;
        return s;
    case 'n':
        s.kind = TSpan::Null;
        s.end = at + 4;
        return s;
    default: {
        bool isInt = true;
        s.kind = TSpan::Number;
        s.end = ScanNumber(text_.data() + at, text_.data() + text_.size(), &isInt) - text_.data();
        return s;
    }
    }
}

void TReader::Members(TSpan object, const std::function<bool(const QString &, TSpan)> &visit) const
{
    if (!object.IsObject())
        return;
    qsizetype i = SkipSpace(object.begin + 1);
    while (text_[i] == '"') {
        const TSpan key = SpanAt(i);
        i = SkipSpace(SkipSpace(key.end) + 1); // past the colon
        const TSpan value = SpanAt(i);
        if (!visit(Text(key), value))
            return;
        i = SkipSpace(value.end);
        if (text_[i] != ',')
            return;
        i = SkipSpace(i + 1);
    }
}

void TReader::Elements(TSpan array, const std::function<bool(TSpan)> &visit) const
{
    if (!array.IsArray())
        return;
    qsizetype i = SkipSpace(array.begin + 1);
    if (text_[i] == ']')
        return;
    for (;;) {
        const TSpan value = SpanAt(i);
        if (!visit(value))
            return;
        i = SkipSpace(value.end);
        if (text_[i] != ',')
            return;
        i = SkipSpace(i + 1);
    }
}

TSpan TReader::Member(TSpan object, QLatin1StringView key) const
{
    TSpan found;
    if (!object.IsObject())
        return found;
    qsizetype i = SkipSpace(object.begin + 1);
    while (text_[i] == '"') {
        const TSpan k = SpanAt(i);
        const QByteArrayView raw = text_.sliced(k.begin + 1, k.end - k.begin - 2);
        i = SkipSpace(SkipSpace(k.end) + 1);
        const TSpan value = SpanAt(i);
        // Plain keys are compared as they stand; one with escapes or a leading byte order mark
        // (which decoding drops) is decoded first.
        if (raw.contains('\\') || raw.startsWith("\xEF\xBB\xBF") ? Text(k) == key
                                                                 : raw == QByteArrayView(key.data(), key.size()))
            found = value;
        i = SkipSpace(value.end);
        if (text_[i] != ',')
            break;
        i = SkipSpace(i + 1);
    }
    return found;
}

namespace {
// The text between the escapes of a string that has any: as QJsonDocument reads those, a byte
// order mark is a character like any other. (In a string without escapes it drops one at the
// very start, as QString::fromUtf8 does.)
QString Utf8BetweenEscapes(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}
} // namespace

QString TReader::Text(TSpan string) const
{
    const QByteArrayView inner = text_.sliced(string.begin + 1, string.end - string.begin - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    // As QJsonDocument decodes escapes: the character after a backslash stands for itself
    // unless it is one of the JSON escapes; \u gives one UTF-16 unit, a lone surrogate too.
    QString out;
    qsizetype i = 0;
    while (i < inner.size()) {
        qsizetype run = i;
        while (run < inner.size() && inner[run] != '\\')
            ++run;
        out += Utf8BetweenEscapes(inner.sliced(i, run - i));
        if (run >= inner.size())
            break;
        const auto e = uchar(inner[run + 1]);
        i = run + 2;
        char32_t ch = e;
        switch (e) {
        case 'b':
            ch = 0x8;
            break;
        case 'f':
            ch = 0xC;
            break;
        case 'n':
            ch = 0xA;
            break;
        case 'r':
            ch = 0xD;
            break;
        case 't':
            ch = 0x9;
            break;
        case 'u':
            ch = 0;
            for (int k = 0; k < 4; ++k)
                ch = (ch << 4) | char32_t(HexValue(inner[i + k]));
            i += 4;
            break;
        default:
            break;
        }
        out.append(QChar::fromUcs4(ch));
    }
    return out;
}

QJsonValue TReader::Value(TSpan value) const
{
    switch (value.kind) {
    case TSpan::None:
        return QJsonValue(QJsonValue::Undefined);
    case TSpan::Object:
        return QJsonObject();
    case TSpan::Array:
        return QJsonArray();
    case TSpan::String:
        return Text(value);
    case TSpan::True:
        return true;
    case TSpan::False:
        return false;
    case TSpan::Null:
        return QJsonValue(QJsonValue::Null);
    case TSpan::Number: {
        const QByteArrayView digits = text_.sliced(value.begin, value.end - value.begin);
        bool isInt = true;
        ScanNumber(digits.data(), digits.data() + digits.size(), &isInt);
        const QByteArray number = QByteArray::fromRawData(digits.data(), digits.size());
        bool ok = false;
        if (isInt) {
            const qlonglong n = number.toLongLong(&ok);
            if (ok)
                return QJsonValue(qint64(n));
        }
        return QJsonValue(number.toDouble(&ok));
    }
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace vantor::json
