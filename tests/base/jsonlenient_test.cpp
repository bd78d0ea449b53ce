/*
 * Tests the lenient JSON readers. Text turns any scalar into a string. Int64 and Int32 accept
 * numbers, numeric strings and booleans, and return a fallback for anything else. ParseDecimalInt
 * accepts only plain decimal text. Each test is a table of inputs and expected results.
 */
#include "base/jsonlenient.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vantor;

namespace {

QJsonValue V(const char *json)
{
    // Wraps the fragment as the value of member v, so scalars and containers alike parse and come
    // back as a QJsonValue.
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value(QStringLiteral("v"));
}

TEST(JsonLenient, Text)
{
    // Numbers print in their shortest form (7000.0 as 7000, 1e20 as 1e+20); null, arrays and
    // objects give an empty string.
    const struct {
        const char *json;
        const char *text;
    } cases[] = {
        {"\"7000\"", "7000"}, {"7000", "7000"}, {"-3", "-3"}, {"1.5", "1.5"}, {"7000.0", "7000"}, {"1e20", "1e+20"},
        {"true", "true"},     {"null", ""},     {"[1]", ""},  {"{}", ""},     {"\"龙\"", "龙"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::Text(V(c.json)), QString::fromUtf8(c.text)) << c.json;
    EXPECT_EQ(json::Text(QJsonValue(QJsonValue::Undefined)), QString());
}

TEST(JsonLenient, Int64)
{
    // Strings are trimmed and may hold decimals or exponents, and fractions truncate toward zero.
    // true reads as 1. Hex, nan, empty strings, null, arrays and values beyond 64 bits give the
    // fallback. The largest value, given as a string, must come back exact.
    const struct {
        const char *json;
        qint64 value;
    } cases[] = {
        {"5", 5},
        {"\"5\"", 5},
        {"\" 5 \"", 5},
        {"5.9", 5},
        {"-5.9", -5},
        {"\"5.0\"", 5},
        {"\"1e3\"", 1000},
        {"\"abc\"", -1},
        {"\"0x10\"", -1},
        {"\"nan\"", -1},
        {"\"\"", -1},
        {"true", 1},
        {"null", -1},
        {"[5]", -1},
        {"1e300", -1},
        {"4294967297", 4294967297LL},
        {"\"9223372036854775807\"", 9223372036854775807LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::Int64(V(c.json), -1), c.value) << c.json;
    // 4294967297 is 2^32 + 1, which would read as 1 if cut to 32 bits, so it must give the
    // fallback instead.
    EXPECT_EQ(json::Int32(V("4294967297"), -1), -1) << "outside 32 bits";
    // Written as -2147483647 - 1 because 2147483648 does not fit an int literal; the smallest
    // 32-bit value must still parse.
    EXPECT_EQ(json::Int32(V("\"-2147483648\""), 0), -2147483647 - 1);
}

TEST(JsonLenient, ParseDecimalInt)
{
    // Only leading spaces are skipped. Tabs, trailing blanks, a lone sign, decimal points, hex and
    // values past 2147483647 give nullopt.
    const struct {
        const char *text;
        std::optional<int> value;
    } cases[] = {
        {"7000", 7000},
        {"-12", -12},
        {"+3", 3},
        {"0", 0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"7000a", std::nullopt},
        {" 1", 1}, // leading blanks are skipped, as the toolkit's conversion does
        {"  -7", -7},
        {"1 ", std::nullopt},
        {"\t1", std::nullopt},
        {" ", std::nullopt},
        {" +", std::nullopt},
        {"   2147483647", 2147483647},
        {"1.0", std::nullopt},
        {"0x1F", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json::ParseDecimalInt(QString::fromUtf8(c.text)), c.value) << c.text;
}

} // namespace
