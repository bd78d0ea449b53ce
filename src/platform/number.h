#pragma once
// Decimal text to long double at its full precision (the 80-bit extended format on x86).
#include <string_view>

namespace platform {

// The whole of `text` as one decimal number ("1.5", "-2E-4000"), rounded to the nearest long
// double. False, with `value` untouched, when the text is anything else or its value lies
// outside long double's range.
bool ParseLongDouble(std::string_view text, long double *value);

} // namespace platform
