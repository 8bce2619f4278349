// Moving strings between GBK texts, other code pages, UTF-16 buffers and the UTF-16
// strings the stand-in calls take: the one place for these conversions (the QString
// side is platform/automation/qstring_convert.h, since this library does not link Qt).
//
// A UTF-16 buffer is a Bytes value of 16-bit little-endian code units. "With
// terminator" means it ends in one zero unit. Code pages: 936 (GBK), 65001 (UTF-8) and
// 0 (the ANSI code page, which the program takes as 936); any other gives an empty
// result. An empty input always gives an empty result: a buffer of length 0, never a
// lone terminator. Bytes the code page cannot read become U+FFFD; characters it cannot
// hold become "?" (see platform/text/code_page.h). Inputs are never changed.
#pragma once

#include "common/text.h"

#include <string>
#include <string_view>

namespace kesmora {

// --- strings of UTF-16 units ---------------------------------------------------------
// Every byte or unit counts here (a zero byte becomes a zero unit and back); an empty
// input, or a code page other than 936, 65001 and 0, gives an empty string.

// `bytes` read in `codePage`.
std::u16string WideFromBytes(std::string_view bytes, unsigned codePage);
// `units` written in `codePage`.
std::string BytesFromWide(std::u16string_view units, unsigned codePage);
// A GBK text as UTF-16 units.
std::u16string TextToWide(const Text& text);
// UTF-16 units as a GBK text (cut at the first zero byte, as every Text is).
Text WideToText(std::u16string_view units);

// --- UTF-16 buffers ------------------------------------------------------------------

// The text read in code page 936, with terminator unless `withoutTerminator`.
Bytes TextToUtf16(const Text& text, bool withoutTerminator = false);

// The bytes up to the first zero byte, read in `codePage`, with terminator.
Bytes MultiByteToUtf16(const Bytes& bytes, unsigned codePage);

// The units up to the first zero unit (a buffer without terminator is accepted; an odd
// last byte counts as a unit whose high byte is 0), written in `codePage`, without
// terminator.
Bytes Utf16ToMultiByte(const Bytes& buffer, unsigned codePage);

// Utf16ToMultiByte as a text (cut at the first zero byte).
Text Utf16ToText(const Bytes& buffer, unsigned codePage = 0);

// Utf16ToText in code page 936.
Text Utf16ToGbkText(const Bytes& buffer);

// A copy of the zero-ended UTF-16 string at `address`, with terminator; empty for null
// or for a string of length 0.
Bytes Utf16ZToBytes(const char16_t* address);

// The units before the first zero unit, plus one zero unit when `withTerminator`. A
// buffer that starts with a zero unit or is shorter than 2 bytes gives empty; an odd
// last byte is dropped.
Bytes CutUtf16AtNul(const Bytes& buffer, bool withTerminator = false);

// The units of a buffer up to its first zero unit (an odd last byte is dropped).
inline std::u16string WideString(const Bytes& utf16) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const auto unit = static_cast<char16_t>(utf16.data()[i] | (utf16.data()[i + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return units;
}

// A buffer of `count` units from `units`, without terminator.
inline Bytes Utf16Buffer(const char16_t* units, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; units != nullptr && i < count; ++i) {
        bytes.push_back(static_cast<char>(units[i] & 0xFF));
        bytes.push_back(static_cast<char>(units[i] >> 8));
    }
    return Bytes(std::move(bytes));
}

} // namespace kesmora
