/*
 * Converts between the 10-byte x87 extended layout and long double by taking the fields apart by
 * hand. The reader builds the 64-bit mantissa from bytes 0 to 7 and the sign and exponent from
 * bytes 8 and 9, then scales with ldexp. The writer splits a value with frexp and rebuilds those
 * fields. Both use the bias and the all-ones exponent below, which marks infinity and NaN.
 */
#include "format/extended.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantor::skin {

namespace {
constexpr int kBias = 16383;
constexpr int kMaxExponent = 0x7FFF;
} // namespace

long double ExtendedToLongDouble(const QByteArray &raw)
{
    // A block of any other length reads as 0 rather than failing, so a caller that must tell a bad
    // block from zero checks the size first, as toLongDouble does.
    if (raw.size() != kExtendedSize)
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(raw.constData());
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | b[i];
    const int signExp = b[8] | (b[9] << 8);
    const bool negative = signExp & 0x8000;
    const int exponent = signExp & kMaxExponent;
    long double v;
    if (exponent == kMaxExponent) {
        // The top mantissa bit is dropped by the shift, so 0x8000000000000000 reads as infinity
        // and any other fraction bit reads as NaN.
        v = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // Exponent 0 (denormals) scales like exponent 1.
        const int e = (exponent == 0 ? 1 : exponent) - kBias - 63;
        // The mantissa is an integer with its binary point after bit 63, hence the extra -63: 1.0
        // is mantissa 0x8000000000000000 with exponent 16383, giving 2^63 * 2^-63 = 1.
        v = std::ldexp(static_cast<long double>(mantissa), e);
    }
    return negative ? -v : v;
}

QByteArray LongDoubleToExtended(long double v)
{
    std::uint64_t mantissa = 0;
    int exponent = 0;
    const bool negative = std::signbit(v);
    if (std::isnan(v)) {
        exponent = kMaxExponent;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        exponent = kMaxExponent;
        mantissa = 0x8000000000000000ull;
    } else if (v != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(v), &e); // v = m * 2^e, m in [0.5, 1)
        exponent = e - 1 + kBias;
        if (exponent >= kMaxExponent) {
            exponent = kMaxExponent;
            mantissa = 0x8000000000000000ull;
        } else {
            int shift = 64;
            if (exponent <= 0) { // denormal: the integer bit is 0 and the exponent field 0
                shift += exponent - 1;
                exponent = 0;
            }
            // A shift of 64 puts m's top bit at bit 63: for 1.0, frexp gives m = 0.5 and e = 1, so
            // exponent = 16383 and mantissa = 0.5 * 2^64 = 0x8000000000000000. A shift of 0 or
            // less means the value is too small even for a denormal and becomes mantissa 0.
            const long double scaled = shift > 0 ? std::ldexp(m, shift) : 0;
            mantissa = scaled >= 18446744073709551615.0L ? ~0ull : static_cast<std::uint64_t>(scaled);
        }
    }
    QByteArray raw(kExtendedSize, '\0');
    for (int i = 0; i < 8; ++i)
        raw[i] = static_cast<char>((mantissa >> (8 * i)) & 0xFF);
    const int signExp = exponent | (negative ? 0x8000 : 0);
    raw[8] = static_cast<char>(signExp & 0xFF);
    raw[9] = static_cast<char>(signExp >> 8);
    return raw;
}

} // namespace vantor::skin
