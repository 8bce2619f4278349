// The UTF-16 buffer routines. Byte fixtures: D6 D0 = 中 in GBK, 2D 4E = the same
// character as a UTF-16LE unit, E4 B8 AD = it in UTF-8; 61 00 = "a" as a unit.
#include "platform/text/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace kesmora {
namespace {

// Built from a literal, the string ends at the literal's first zero byte; the overload below takes
// a length so fixtures such as "a\0b\0" keep their zeros.
Bytes B(const std::string& bytes) {
    return Bytes(bytes);
}
Bytes B(const char* bytes, std::size_t n) {
    return Bytes(std::string(bytes, n));
}

TEST(CodePages, TextToUtf16) {
    EXPECT_EQ(TextToUtf16(""), Bytes()) << "empty text: length 0, no lone terminator";
    EXPECT_EQ(TextToUtf16("", true), Bytes());
    // Three little-endian units plus a zero unit make 6 + 2 = 8 bytes; passing true leaves the
    // terminator off, giving 6.
    EXPECT_EQ(TextToUtf16("abc"), B("a\0b\0c\0\0\0", 8));
    EXPECT_EQ(TextToUtf16("abc", true), B("a\0b\0c\0", 6));
    EXPECT_EQ(TextToUtf16("\xD6\xD0"), B("\x2D\x4E\0\0", 4));
    EXPECT_EQ(TextToUtf16("\x80"), B("\xAC\x20\0\0", 4)) << "euro";
}

// Each case pins one rule of MultiByteToUtf16: a non-empty result ends in a zero unit, input is
// read only up to its first zero byte (so a leading zero gives no bytes, not a lone terminator),
// and a refused code page gives nothing.
TEST(CodePages, MultiByteToUtf16) {
    struct Case {
        const char* name;
        Bytes bytes;
        unsigned codePage;
        Bytes expected;
    };
    const Case cases[] = {
        {"utf-8", B("\xE4\xB8\xAD"), 65001, B("\x2D\x4E\0\0", 4)},
        {"stops at an embedded zero", B("a\0b", 3), 936, B("a\0\0\0", 4)},
        {"starts with zero", B("\0a", 2), 936, Bytes()},
        {"empty", Bytes(), 65001, Bytes()},
        {"code page 0 is gbk", B("\xD6\xD0"), 0, B("\x2D\x4E\0\0", 4)},
        {"refused code page", B("a"), 1252, Bytes()},
        {"bad utf-8 becomes U+FFFD", B("\xFF"), 65001, B("\xFD\xFF\0\0", 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MultiByteToUtf16(c.bytes, c.codePage), c.expected) << c.name;
}

// Buffers are read as little-endian byte pairs up to the first zero unit, a trailing odd byte
// counting as a unit of its own, and the output carries no terminator.
TEST(CodePages, Utf16ToMultiByteAndText) {
    struct Case {
        const char* name;
        Bytes buffer;
        unsigned codePage;
        Bytes expected;
    };
    const Case cases[] = {
        {"with terminator", B("a\0b\0\0\0", 6), 936, B("ab")},
        {"without terminator", B("a\0b\0", 4), 936, B("ab")},
        {"stops at the first zero unit", B("a\0\0\0b\0", 6), 936, B("a")},
        {"odd last byte is a unit of its own", B("a\0b", 3), 936, B("ab")},
        {"starts with a zero unit", B("\0\0a\0", 4), 936, Bytes()},
        {"empty", Bytes(), 936, Bytes()},
        {"one byte", B("a"), 936, B("a")},
        {"gbk", B("\x2D\x4E", 2), 936, B("\xD6\xD0")},
        {"utf-8", B("\x2D\x4E", 2), 65001, B("\xE4\xB8\xAD")},
        {"character gbk lacks", B("\x01\x0E", 2), 936, B("?")},
        {"unpaired surrogate in utf-8", B("\x00\xD8", 2), 65001, B("\xEF\xBF\xBD")},
        {"refused code page", B("a\0", 2), 1252, Bytes()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToMultiByte(c.buffer, c.codePage), c.expected) << c.name;
        // Utf16ToText must equal the text form of Utf16ToMultiByte's bytes in every case, so the
        // two cannot drift apart.
        EXPECT_EQ(Utf16ToText(c.buffer, c.codePage), ToText(c.expected)) << c.name;
    }
    EXPECT_EQ(Utf16ToText(B("\x2D\x4E", 2)), Text("\xD6\xD0")) << "default code page is 936";
    EXPECT_EQ(Utf16ToGbkText(B("\x2D\x4E\0\0", 4)), Text("\xD6\xD0"));
    EXPECT_EQ(Utf16ToGbkText(Bytes()), Text());
}

// Reads char16_t units up to the first zero and writes them little-endian with a zero unit after;
// null and an empty string both give no bytes.
TEST(CodePages, Utf16ZToBytes) {
    EXPECT_EQ(Utf16ZToBytes(nullptr), Bytes());
    EXPECT_EQ(Utf16ZToBytes(u""), Bytes());
    EXPECT_EQ(Utf16ZToBytes(u"ab"), B("a\0b\0\0\0", 6));
    EXPECT_EQ(Utf16ZToBytes(u"a\0b"), B("a\0\0\0", 4));
    EXPECT_EQ(Utf16ZToBytes(u"\u4E2D"), B("\x2D\x4E\0\0", 4));
}

// Only units at even offsets are tested for zero, so 00 61 00 00 is the unit 0x6100 then the zero
// unit, cut at 2. Unlike Utf16ToMultiByte, an odd last byte is dropped, and the terminator is
// added only to a non-empty result.
TEST(CodePages, CutUtf16AtNul) {
    struct Case {
        const char* name;
        Bytes buffer;
        Bytes without;
        Bytes with;
    };
    const Case cases[] = {
        {"cut at the zero unit", B("a\0\0\0b\0", 6), B("a\0", 2), B("a\0\0\0", 4)},
        {"starts with zero", B("\0\0a\0", 4), Bytes(), Bytes()},
        {"odd byte dropped", B("a\0b", 3), B("a\0", 2), B("a\0\0\0", 4)},
        {"no zero unit", B("a\0b\0", 4), B("a\0b\0", 4), B("a\0b\0\0\0", 6)},
        {"zero byte inside a unit is no zero unit", B("\0a\0\0", 4), B("\0a", 2), B("\0a\0\0", 4)},
        {"shorter than a unit", B("a"), Bytes(), Bytes()},
        {"empty", Bytes(), Bytes(), Bytes()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutUtf16AtNul(c.buffer), c.without) << c.name;
        EXPECT_EQ(CutUtf16AtNul(c.buffer, true), c.with) << c.name;
    }
}

// Every GBK character survives TextToUtf16 and Utf16ToGbkText; the euro sign too.
TEST(CodePages, GbkTextRoundTrip) {
    // Every lead 0x81 to 0xFE with every trail 0x40 to 0xFE except 0x7F: 126 × 190 = 23,940 pairs,
    // 47,880 bytes.
    std::string pairs;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                pairs += {static_cast<char>(lead), static_cast<char>(trail)};
    // One unit per pair; pairs without a character come out as U+FFFD and are left out.
    const Bytes units = TextToUtf16(Text(pairs), true);
    // Equal sizes show each pair became exactly one unit, so the unit at byte k lines up with the
    // pair at byte k below.
    ASSERT_EQ(units.size(), pairs.size());
    std::string all = "\x80 ascii ~";
    for (std::size_t k = 0; k < pairs.size(); k += 2)
        if (units.str().compare(k, 2, "\xFD\xFF") != 0)
            all += pairs.substr(k, 2);
    // More than 40,000 bytes means at least 20,000 pairs survived, so the round trip is not
    // passing on a nearly empty string.
    ASSERT_GT(all.size(), 40000u);
    EXPECT_EQ(Utf16ToGbkText(TextToUtf16(Text(all))), Text(all));
    EXPECT_EQ(ToText(Utf16ToMultiByte(TextToUtf16(Text(all)), 0)), Text(all));
}

// Unit strings count every byte and unit, zeros included, unlike the buffer routines.
TEST(CodePages, UnitStrings) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        unsigned codePage;
        std::u16string units;
    };
    const Case both_ways[] = {
        {"empty", "", 936, u""},
        {"ascii", "Host: a", 65001, u"Host: a"},
        {"a zero byte is a zero unit", "a\0b"s, 936, u"a\0b"s},
        {"gbk",
         "\xD6\xD0"
         "a",
         936, u"\u4E2Da"},
        {"code page 0 is gbk", "\x80", 0, u"\u20AC"},
        {"utf-8, three bytes per unit", "\xE4\xB8\xAD\xE4\xB8\xAD", 65001, u"\u4E2D\u4E2D"},
        {"utf-8, a pair of units", "\xF0\x9F\x98\x80", 65001, u"\U0001F600"},
        {"refused code page", "", 1252, u""},
    };
    for (const Case& c : both_ways) {
        EXPECT_EQ(WideFromBytes(c.bytes, c.codePage), c.units) << c.name;
        EXPECT_EQ(BytesFromWide(c.units, c.codePage), c.bytes) << c.name;
    }
    // These go one way only: U+FFFD does not convert back to the bytes it replaced, and a refused
    // code page gives empty whatever the input.
    const Case one_way[] = {
        {"ascii in a refused code page", "a", 1252, u""},
        {"cut gbk pair", "a\xD6", 936, u"a\uFFFD"},
        {"bad utf-8", "\xFF", 65001, u"\uFFFD"},
    };
    for (const Case& c : one_way)
        EXPECT_EQ(WideFromBytes(c.bytes, c.codePage), c.units) << c.name;
    EXPECT_EQ(BytesFromWide(u"a", 1252), "");
    // U+1F600 takes two units and GBK has no character for it, so each unit becomes its own "?".
    EXPECT_EQ(BytesFromWide(u"\U0001F600", 936), "??") << "a pair GBK lacks";
    EXPECT_EQ(TextToWide("\xD6\xD0"), u"\u4E2D");
    // WideToText stops at the zero unit that WideFromBytes keeps, so the "b" after it is lost.
    EXPECT_EQ(WideToText(u"\u4E2D\0b"s), Text("\xD6\xD0")) << "a text ends at its zero";
}

} // namespace
} // namespace kesmora
