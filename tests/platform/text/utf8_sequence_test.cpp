// The UTF-8 sequence reader that the fast decoder and the iconv path share: where a
// sequence ends and whether it is well-formed, at each boundary of the lead and trail
// byte ranges. The two paths are compared with each other elsewhere, so a fault here
// would show in both alike; this table is what catches it.
#include "platform/text/utf8_codec.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kesmora::platform {
namespace {

TEST(ReadUtf8Sequence, LengthAndForm) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::size_t length;
        bool wellFormed;
    };
    const Case cases[] = {
        {"two bytes", "\xC3\xA9", 2, true},
        {"lowest two-byte lead", "\xC2\x80", 2, true},
        {"overlong two-byte lead C0", "\xC0\x80", 1, false},
        {"overlong two-byte lead C1", "\xC1\xBF", 1, false},
        {"two-byte lead without trail", "\xC3\x41", 1, false},
        {"two-byte lead at the end", "\xC3", 1, false},
        {"stops after its own length", "\xC3\xA9\xA9", 2, true},
        {"three bytes", "\xE4\xB8\xAD", 3, true},
        {"lowest three-byte form", "\xE0\xA0\x80", 3, true},
        {"overlong three-byte form", "\xE0\x9F\xBF", 1, false},
        {"last unit before the surrogates", "\xED\x9F\xBF", 3, true},
        {"surrogate", "\xED\xA0\x80", 1, false},
        {"highest three-byte form", "\xEF\xBF\xBF", 3, true},
        {"three-byte start cut by ASCII", "\xE4\xB8\x41", 2, false},
        {"three-byte start at the end", "\xE4\xB8", 2, false},
        {"four bytes", "\xF0\x9F\x98\x80", 4, true},
        {"lowest four-byte form", "\xF0\x90\x80\x80", 4, true},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", 1, false},
        {"highest code point", "\xF4\x8F\xBF\xBF", 4, true},
        {"beyond the highest code point", "\xF4\x90\x80\x80", 1, false},
        {"four-byte start at the end", "\xF0\x9F\x98", 3, false},
        {"lead byte F5", "\xF5\x80\x80\x80", 1, false},
        {"stray continuation byte", "\x80\x80", 1, false},
        {"byte FF", "\xFF", 1, false},
        {"only the view is read", std::string_view("\xE4\xB8\xAD", 2), 2, false},
    };
    for (const Case& c : cases) {
        const Utf8Sequence seq = ReadUtf8Sequence(c.bytes);
        EXPECT_EQ(seq.length, c.length) << c.name;
        EXPECT_EQ(seq.wellFormed, c.wellFormed) << c.name;
    }
}

} // namespace
} // namespace kesmora::platform
