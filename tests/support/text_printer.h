// Shows texts as their bytes in test failure messages (GBK bytes escaped).
#pragma once

#include "common/text.h"

#include <ostream>

namespace kesmora {

inline void PrintTo(const Text& text, std::ostream* os) {
    *os << '"';
    for (const char byte : text.str()) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            *os << static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            *os << "\\x" << kHex[c >> 4] << kHex[c & 0xF];
        }
    }
    *os << '"';
}

} // namespace kesmora
