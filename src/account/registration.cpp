/*
 * Tests text against a fixed table of inclusive UTF-16 ranges.
 */
#include "account/registration.h"

#include <array>
#include <utility>

namespace vantor {

bool ContainsChineseCharacter(const QString &text)
{
    static constexpr std::array<std::pair<char16_t, char16_t>, 13> kRanges{{
        {0x2E80, 0x2EF3},
        {0x2F00, 0x2FD5},
        {0x2FF0, 0x2FFB},
        {0x3007, 0x3007},
        {0x3105, 0x312F},
        {0x31A0, 0x31BA},
        {0x31C0, 0x31E3},
        {0x3400, 0x4DB5},
        {0x4E00, 0x9FEF},
        {0xE400, 0xE5E8},
        {0xE600, 0xE6CF},
        {0xE815, 0xE86F},
        {0xF900, 0xFAD9},
    }};
    // Each UTF-16 unit is compared alone and the first hit returns, e.g. unit 0x4E2D lies in
    // 0x4E00..0x9FEF, so the result is true; empty text gives false.
    for (const QChar c : text) {
        for (const auto &[from, to] : kRanges) {
            if (c.unicode() >= from && c.unicode() <= to)
                return true;
        }
    }
    return false;
}

} // namespace vantor
