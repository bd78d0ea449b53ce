#include "platform/number.h"

#include <cerrno>
#include <cstdlib>
#include <string>

// mingw's std::from_chars(long double) goes through double and refuses what double cannot hold
// (1E-4000); its strtold is mingw's own exact conversion to the 80-bit format.

namespace platform {

bool ParseLongDouble(std::string_view text, long double *value)
{
    // What from_chars takes elsewhere: a plain decimal number, no blanks, no '+', no hexadecimal.
    if (text.empty() || text.front() == '+')
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return false;
    const std::string s(text);
    char *end = nullptr;
    errno = 0;
    const long double v = std::strtold(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

} // namespace platform
