#include "platform/text/text_convert.h"

#include "platform/text/code_page.h"

#include <cstdint>
#include <string>

namespace kesmora {
namespace {

Bytes UnitsToBytes(const char16_t* units, std::size_t count) {
    std::string le(count * 2, '\0');
    for (std::size_t k = 0; k < count; ++k) {
        le[2 * k] = static_cast<char>(units[k] & 0xFF);
        le[2 * k + 1] = static_cast<char>(units[k] >> 8);
    }
    return Bytes(std::move(le));
}

// The units of a buffer (little-endian pairs; an odd last byte is a unit of its own
// whose high byte is 0), followed by one zero unit.
std::u16string BytesToUnitsZ(const Bytes& buffer) {
    const unsigned char* b = buffer.data();
    std::u16string units((buffer.size() + 1) / 2, u'\0');
    for (std::size_t k = 0; k < buffer.size(); ++k)
        units[k / 2] = static_cast<char16_t>(units[k / 2] | b[k] << (k % 2 == 0 ? 0 : 8));
    units.push_back(u'\0');
    return units;
}

bool KnownCodePage(unsigned codePage) {
    return codePage == platform::kCpAcp || codePage == platform::kCpGbk ||
           codePage == platform::kCpUtf8;
}

// ASCII reads the same in all three code pages, and most strings that cross (scripts,
// JSON documents, header lines) are ASCII: they skip the converter.
template <typename String> bool IsAscii(const String& s) {
    for (auto c : s)
        if (static_cast<std::uint32_t>(c) >= 0x80) // a negative char included
            return false;
    return true;
}

} // namespace

std::u16string WideFromBytes(std::string_view bytes, unsigned codePage) {
    if (bytes.empty() || !KnownCodePage(codePage))
        return {};
    if (IsAscii(bytes))
        return std::u16string(bytes.begin(), bytes.end());
    // A character never takes more units than it has bytes: one call does.
    std::u16string units(bytes.size(), u'\0');
    const int n =
        platform::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      units.data(), static_cast<int>(units.size()));
    units.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return units;
}

std::string BytesFromWide(std::u16string_view units, unsigned codePage) {
    if (units.empty() || !KnownCodePage(codePage))
        return {};
    if (IsAscii(units))
        return std::string(units.begin(), units.end());
    // A unit never takes more than three bytes (UTF-8), and a pair of units four.
    std::string bytes(units.size() * 3, '\0');
    const int n = platform::WideCharToMultiByte(codePage, 0, units.data(),
                                                static_cast<int>(units.size()), bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    // The caller keeps the text, not the room for the worst case: a megabyte page would
    // otherwise hold three.
    bytes.shrink_to_fit();
    return bytes;
}

std::u16string TextToWide(const Text& text) {
    return WideFromBytes(text.str(), platform::kCpGbk);
}

Text WideToText(std::u16string_view units) {
    return Text(BytesFromWide(units, platform::kCpGbk));
}

Bytes MultiByteToUtf16(const Bytes& bytes, unsigned codePage) {
    // The string ends at the first zero byte, or at the end of the buffer.
    const std::string source = ToText(bytes).str();
    if (source.empty())
        return Bytes();
    const int n = platform::MultiByteToWideChar(codePage, 0, source.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return Bytes();
    std::u16string units(static_cast<std::size_t>(n), u'\0');
    if (platform::MultiByteToWideChar(codePage, 0, source.c_str(), -1, units.data(), n) != n)
        return Bytes();
    return UnitsToBytes(units.data(), units.size());
}

Bytes TextToUtf16(const Text& text, bool withoutTerminator) {
    const Bytes r = MultiByteToUtf16(ToBytes(text), platform::kCpGbk);
    return withoutTerminator ? CutUtf16AtNul(r, false) : r;
}

Bytes Utf16ToMultiByte(const Bytes& buffer, unsigned codePage) {
    const std::u16string units = BytesToUnitsZ(buffer);
    if (platform::lstrlenW(units.c_str()) == 0)
        return Bytes();
    const int n =
        platform::WideCharToMultiByte(codePage, 0, units.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return Bytes();
    std::string bytes(static_cast<std::size_t>(n), '\0');
    if (platform::WideCharToMultiByte(codePage, 0, units.c_str(), -1, bytes.data(), n, nullptr,
                                      nullptr) != n)
        return Bytes();
    // The terminator (and anything after a zero byte) is dropped.
    return ToBytes(Text(std::string_view(bytes)));
}

Text Utf16ToText(const Bytes& buffer, unsigned codePage) {
    return ToText(Utf16ToMultiByte(buffer, codePage));
}

Text Utf16ToGbkText(const Bytes& buffer) {
    return Utf16ToText(buffer, platform::kCpGbk);
}

Bytes Utf16ZToBytes(const char16_t* address) {
    const int length = platform::lstrlenW(address);
    if (length == 0)
        return Bytes();
    return UnitsToBytes(address, static_cast<std::size_t>(length) + 1);
}

Bytes CutUtf16AtNul(const Bytes& buffer, bool withTerminator) {
    if (buffer.size() < 2)
        return Bytes();
    const unsigned char* b = buffer.data();
    std::size_t i = 0;
    while (i + 1 < buffer.size() && (b[i] != 0 || b[i + 1] != 0))
        i += 2;
    if (i == 0)
        return Bytes();
    Bytes out(b, i);
    if (withTerminator)
        out.append("\0\0", 2);
    return out;
}

} // namespace kesmora
