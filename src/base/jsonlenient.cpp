#include "base/jsonlenient.h"

#include <cmath>
#include <limits>

namespace vantor::json {
namespace {
// Largest magnitude where every integer is exactly representable in a double.
constexpr double kExactIntegerLimit = 9007199254740992.0; // 2^53

std::optional<qint64> FromDouble(double d)
{
    // [-2^63, 2^63): the upper bound itself is not representable as qint64.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
}
} // namespace

QString Text(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= kExactIntegerLimit)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

qint64 Int64(const QJsonValue &v, qint64 fallback)
{
    switch (v.type()) {
    case QJsonValue::Double:
        return FromDouble(v.toDouble()).value_or(fallback);
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::String: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok, 10);
        if (ok)
            return n;
        // "7.0" and "1e3" are numbers too; hex, "inf" and "nan" are not.
        for (QChar c : s)
            if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
                return fallback;
        const double d = s.toDouble(&ok);
        return ok ? FromDouble(d).value_or(fallback) : fallback;
    }
    default:
        return fallback;
    }
}

int Int32(const QJsonValue &v, int fallback)
{
    // A sentinel outside the 32-bit range tells "no value" apart from a real one.
    constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    const qint64 n = Int64(v, kNone);
    if (n == kNone || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(n);
}

std::optional<int> ParseDecimalInt(const QString &text)
{
    // Leading blanks are skipped, as the toolkit's own conversion does; trailing ones are not.
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ')
        ++start;
    const QStringView digits = QStringView(text).sliced(start);
    if (digits.isEmpty() || digits.size() > 11)
        return std::nullopt;
    qsizetype i = 0;
    if (digits[0] == u'-' || digits[0] == u'+')
        i = 1;
    if (i == digits.size())
        return std::nullopt;
    for (qsizetype k = i; k < digits.size(); ++k)
        if (digits[k] < u'0' || digits[k] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok, 10);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(n);
}

} // namespace vantor::json
