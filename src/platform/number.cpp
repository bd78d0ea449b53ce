/*
 * Decimal text to long double through std::from_chars.
 */
#include "platform/number.h"

#include <charconv>

namespace platform {

bool ParseLongDouble(std::string_view text, long double *value)
{
    long double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be consumed. "1.5x" stops at 'x' and fails, and out-of-range values fail
    // as well.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return false;
    *value = v;
    return true;
}

} // namespace platform
