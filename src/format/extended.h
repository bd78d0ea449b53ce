#pragma once
// The toolkit's 10-byte extended float (x87 80-bit format: 64-bit mantissa with explicit integer
// bit, 15-bit biased exponent, sign), converted without relying on long double's own layout.
#include <QByteArray>

namespace vantor::skin {

inline constexpr int kExtendedSize = 10;

// raw must hold kExtendedSize bytes. Values long double cannot carry round to the nearest one.
long double ExtendedToLongDouble(const QByteArray &raw);
QByteArray LongDoubleToExtended(long double v);

} // namespace vantor::skin
