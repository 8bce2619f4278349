/*
 * Parses the unread count that a console puts in front of its page title, such as "(3) 控制台" or
 * "(99+) 控制台".
 */
#include "app/core/title_count.h"

#include <cstddef>

namespace kesmora {
namespace {
constexpr std::size_t kMaxDigits = 6;
}

int TitleCount(const std::string& title) {
    std::size_t at = title.find_first_not_of(" \t");
    if (at == std::string::npos || title[at] != '(')
        return 0;
    ++at;
    int count = 0;
    std::size_t digits = 0;
    for (; at < title.size() && title[at] >= '0' && title[at] <= '9'; ++at, ++digits) {
        // The check comes before a digit is added, so a seventh digit ends with 0 and the count
        // never exceeds 999999.
        if (digits == kMaxDigits)
            return 0;
        count = count * 10 + (title[at] - '0');
    }
    if (digits == 0)
        return 0;
    // "(99+)" reads 99 here and gives 100.
    if (at < title.size() && title[at] == '+') {
        ++count;
        ++at;
    }
    if (at >= title.size() || title[at] != ')')
        return 0;
    ++at;
    // "(3)x" is refused because the parenthesis must be followed by a blank or the end.
    if (at < title.size() && title[at] != ' ' && title[at] != '\t')
        return 0;
    return count;
}

} // namespace kesmora
