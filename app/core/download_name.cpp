#include "app/core/download_name.h"

#include <cstddef>
#include <cstdint>

namespace kesmora {
namespace {

// Extensions longer than this are no extension worth keeping when a name is cut.
constexpr std::size_t kMaxKeptExtension = 32;
constexpr int kMaxNumber = 9999;

// Length of the UTF-8 sequence at `at` and its code point; 0 when the bytes there are
// not a well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeOne(const std::string& s, std::size_t at, std::uint32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > s.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

bool IsControl(std::uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

// Characters that change how the text around them shows or that show as nothing.
bool IsFormatControl(std::uint32_t cp) {
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

std::string AfterLastSeparator(const std::string& s) {
    const std::size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

// Well-formed UTF-8 without control characters of either kind.
std::string Cleaned(const std::string& s) {
    std::string out;
    for (std::size_t at = 0; at < s.size();) {
        std::uint32_t cp = 0;
        const std::size_t length = DecodeOne(s, at, cp);
        if (length == 0) {
            out += '_';
            ++at;
            continue;
        }
        if (!IsControl(cp) && !IsFormatControl(cp))
            out.append(s, at, length);
        at += length;
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(". ");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// At most `limit` bytes of well-formed UTF-8, never ending inside a character.
std::string CutAt(const std::string& s, std::size_t limit) {
    if (s.size() <= limit)
        return s;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return s.substr(0, cut);
}

// Where the extension starts ("report.pdf" → 6); the size when there is none or it is
// too long to keep.
std::size_t ExtensionStart(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxKeptExtension)
        return name.size();
    return dot;
}

// The stem cut so that stem + middle + extension fits the limit.
std::string Fitted(const std::string& name, const std::string& middle) {
    const std::size_t split = ExtensionStart(name);
    const std::string extension = name.substr(split);
    const std::string stem =
        CutAt(name.substr(0, split), kMaxSavedNameBytes - extension.size() - middle.size());
    return stem + middle + extension;
}

} // namespace

std::string SafeDownloadName(const std::string& suggested) {
    const std::string name = Trimmed(Cleaned(AfterLastSeparator(suggested)));
    if (name.empty())
        return "download";
    return Fitted(name, std::string());
}

std::string NumberedName(const std::string& name, int n) {
    if (n <= 0)
        return name;
    return Fitted(name, " (" + std::to_string(n) + ")");
}

std::string FreeDownloadName(const std::string& suggested,
                             const std::function<bool(const std::string&)>& taken) {
    const std::string safe = SafeDownloadName(suggested);
    for (int n = 0; n <= kMaxNumber; ++n) {
        const std::string candidate = NumberedName(safe, n);
        if (!taken || !taken(candidate))
            return candidate;
    }
    return std::string();
}

} // namespace kesmora
