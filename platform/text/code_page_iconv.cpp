/*
 * Performs the code-page and text-stream conversions through iconv alone. ConvertReplacing runs
 * the codec until it stops, then resets it and lets a callback for each direction append the
 * defined replacement and say how many bytes to skip. Decoding produces UTF-16LE bytes, which
 * FromLittleEndian assembles into units. Encoding first lays the source out as little-endian
 * bytes. IconvDecodeCharset instead converts straight into the u16string's storage and grows it as
 * needed.
 */
#include "platform/text/code_page_iconv.h"

#include "platform/text/code_page.h"
#include "platform/text/iconv_codec.h"
#include "platform/text/utf8_codec.h"

namespace kesmora::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kEuro = 0x20AC;
constexpr unsigned char kEuroByte = 0x80; // the Microsoft table's single-byte euro sign
constexpr const char* kGbkName = "GBK";
constexpr const char* kUtf8Name = "UTF-8";
// Naming the byte order fixes the layout that AppendUnit and FromLittleEndian assume, with no byte
// order mark to strip.
constexpr const char* kUtf16Name = "UTF-16LE";

bool IsGbk(unsigned codePage) {
    return codePage == kCpGbk || codePage == kCpAcp;
}

// Appends one unit as two bytes, low byte first, matching the UTF-16LE layout.
void AppendUnit(std::string& le, char16_t unit) {
    le.push_back(static_cast<char>(unit & 0xFF));
    le.push_back(static_cast<char>(unit >> 8));
}

unsigned char ByteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Converts all of `input`. At every stop on a sequence the converter cannot take,
// `onBad(input, at, out)` appends a replacement and says how many bytes to step over;
// at least one is always skipped, so the walk ends.
template <typename OnBad>
std::string ConvertReplacing(IconvCodec& codec, std::string_view input, OnBad onBad) {
    std::string out;
    char chunk[4096];
    std::size_t at = 0;
    while (at < input.size()) {
        const IconvCodec::Step step =
            codec.Convert(input.data() + at, input.size() - at, chunk, sizeof chunk);
        out.append(chunk, step.written);
        at += step.read;
        // Done means iconv took every byte, so no replacement follows.
        if (step.status == IconvCodec::Status::Done)
            break;
        const bool progressed = step.read > 0 || step.written > 0;
        // A full chunk that still moved data only needs another round with the emptied chunk; a
        // full chunk with no progress falls through to the replacement path.
        if (step.status == IconvCodec::Status::OutputFull && progressed)
            continue;
        // Once every byte has been read there is nothing left to replace.
        if (at >= input.size())
            break;
        // The reset drops any state the codec kept from before the stop, so conversion restarts
        // cleanly after the skipped bytes.
        codec.Reset();
        const std::size_t skip = onBad(input, at, out);
        // A callback that returns 0 still moves one byte on, so the walk always ends.
        at += skip > 0 ? skip : 1;
    }
    return out;
}

bool IsGbkTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// An odd trailing byte is dropped: 5 bytes give 2 units.
std::u16string FromLittleEndian(std::string_view le) {
    std::u16string units(le.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k)
        units[k] = static_cast<char16_t>(ByteAt(le, 2 * k) | ByteAt(le, 2 * k + 1) << 8);
    return units;
}

} // namespace

std::u16string IconvDecodeCodePage(unsigned codePage, std::string_view source) {
    const bool gbk = IsGbk(codePage);
    // The codec takes the target name first, so this decodes GBK or UTF-8 into UTF-16LE.
    IconvCodec codec(kUtf16Name, gbk ? kGbkName : kUtf8Name);
    if (!codec.ok())
        return {};
    return FromLittleEndian(
        ConvertReplacing(codec, source, [gbk](std::string_view s, std::size_t i, std::string& out) {
            const unsigned char c = ByteAt(s, i);
            if (!gbk) {
                // A UTF-8 stop gives one U+FFFD and skips as many bytes as ReadUtf8Sequence
                // measures from the stop.
                AppendUnit(out, kReplacement);
                return ReadUtf8Sequence(s.substr(i)).length;
            }
            // iconv's GBK stops at 0x80, which the Microsoft table reads as the euro sign.
            if (c == kEuroByte) {
                AppendUnit(out, kEuro);
                return std::size_t{1};
            }
            AppendUnit(out, kReplacement);
            // A lead byte with a possible trail byte is one (unmapped) character.
            const bool pair =
                c >= 0x81 && c <= 0xFE && i + 1 < s.size() && IsGbkTrail(ByteAt(s, i + 1));
            return std::size_t{pair ? 2u : 1u};
        }));
}

std::string IconvEncodeCodePage(unsigned codePage, std::u16string_view source,
                                std::string_view defaultChar, bool& usedDefault) {
    const bool gbk = IsGbk(codePage);
    // The reverse direction: UTF-16LE bytes into GBK or UTF-8.
    IconvCodec codec(gbk ? kGbkName : kUtf8Name, kUtf16Name);
    if (!codec.ok())
        return {};
    std::string le;
    le.reserve(source.size() * 2);
    for (char16_t unit : source)
        AppendUnit(le, unit);
    return ConvertReplacing(codec, le, [&](std::string_view s, std::size_t i, std::string& out) {
        if (i + 1 >= s.size())
            return std::size_t{1}; // half a unit cannot come from a char16_t source
        const char16_t unit = static_cast<char16_t>(ByteAt(s, i) | ByteAt(s, i + 1) << 8);
        if (!gbk) {
            // These three bytes are U+FFFD in UTF-8, written for a unit UTF-8 cannot take.
            out += "\xEF\xBF\xBD";
        } else if (unit == kEuro) {
            // The euro sign gets the single byte 0x80, which iconv's GBK lacks.
            out.push_back(static_cast<char>(kEuroByte));
        } else {
            out.append(defaultChar);
            usedDefault = true;
        }
        // Each stop steps over one unit. A surrogate pair GBK lacks therefore stops twice and gets
        // one default character per unit.
        return std::size_t{2};
    });
}

// iconv writes straight into the string's units (host order is little-endian).
std::optional<std::u16string> IconvDecodeCharset(std::string_view bytes,
                                                 const std::string& charset) {
    // Decodes any charset iconv knows into UTF-16LE, writing through the string's bytes.
    IconvCodec codec(kUtf16Name, charset.c_str());
    if (!codec.ok())
        return std::nullopt;
    // Starts with one unit per input byte plus slack; a full buffer doubles the string, and
    // written keeps the offset already filled.
    std::u16string text(bytes.size() + 8, u'\0');
    std::size_t read = 0;
    std::size_t written = 0; // in bytes
    auto room = [&] { return text.size() * 2 - written; };
    auto out = [&] { return reinterpret_cast<char*>(text.data()) + written; };
    auto replace = [&] {
        // A replacement needs two bytes of room, so the buffer doubles first when less is left.
        if (room() < 2)
            text.resize(text.size() * 2);
        text[written / 2] = kReplacement;
        written += 2;
        // The reset clears any state, so the next byte is read as the start of a fresh sequence.
        codec.Reset();
    };
    while (read < bytes.size()) {
        const auto step = codec.Convert(bytes.data() + read, bytes.size() - read, out(), room());
        read += step.read;
        written += step.written;
        if (step.status == IconvCodec::Status::OutputFull) {
            text.resize(text.size() * 2);
        } else if (step.status == IconvCodec::Status::Invalid) {
            replace();
            // An invalid sequence steps exactly one byte past the stop.
            ++read;
        } else if (step.status == IconvCodec::Status::Incomplete) {
            replace();
            // A sequence cut by the end gives one U+FFFD and ends the text, leaving those bytes
            // unread.
            break;
        }
    }
    // written counts bytes, so halving it gives the number of units filled.
    text.resize(written / 2);
    return text;
}

} // namespace kesmora::platform
