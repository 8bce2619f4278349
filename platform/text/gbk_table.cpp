/*
 * Provides the fast 936 converters, using tables read from iconv's GBK converter. GbkTables first
 * checks that ASCII maps to itself both ways and reads each byte from 0x80 as a single-byte value.
 * Decode rows for each lead byte and encode blocks for each high byte are built on first need and
 * published by an atomic compare-exchange, so concurrent threads share one copy. Decode and Encode
 * pass ASCII runs to the run helpers and look up everything else, in a counting form and a writing
 * form. When a table cannot be built, the functions return nullopt and the caller falls back to
 * the iconv path.
 */
#include "platform/text/gbk_table.h"

#include "platform/text/ascii_run.h"
#include "platform/text/iconv_codec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace kesmora::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kEuro = 0x20AC;
constexpr std::uint16_t kEuroByte = 0x80;
// A real pair never uses this value, because BuildEncodeBlock refuses a trail byte of 0xFF.
constexpr std::uint16_t kNoBytes = 0xFFFF; // encoding: the unit has no bytes in 936

bool IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
bool IsTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}
bool IsSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// What a lead byte followed by each possible byte reads as: a pair with a character,
// or U+FFFD standing for the pair (when the second byte may trail) or for the lead
// byte alone.
struct DecodeRow {
    // Indexed by the byte that follows the lead byte.
    char16_t unit[256];
    // Bytes consumed: 2 for a pair or a replaced pair, 1 when only the lead byte is replaced.
    std::uint8_t length[256];
};
// The bytes of each unit of a block: below 0x100 one byte, else a pair, or kNoBytes.
using EncodeBlock = std::array<std::uint16_t, 256>;

// One conversion from scratch, as the iconv path makes it at the start of a character.
struct Converted {
    IconvCodec::Step step;
    // Eight bytes is ample room for one character from at most two input bytes.
    unsigned char out[8];
};
Converted ConvertOne(IconvCodec& codec, const void* input, std::size_t size) {
    Converted c{};
    // Resets so each probe starts with no state left over from the previous one.
    codec.Reset();
    c.step = codec.Convert(static_cast<const char*>(input), size, reinterpret_cast<char*>(c.out),
                           sizeof c.out);
    return c;
}
// A stop before anything was read or written means iconv rejects the input at its start, which
// maps to a replacement; any other partial outcome makes the table unusable.
bool StoppedAtStart(const IconvCodec::Step& step) {
    return step.read == 0 && step.written == 0 &&
           (step.status == IconvCodec::Status::Invalid ||
            step.status == IconvCodec::Status::Incomplete);
}

std::unique_ptr<DecodeRow> BuildDecodeRow(unsigned char lead) {
    IconvCodec codec("UTF-16LE", "GBK");
    auto row = std::make_unique<DecodeRow>();
    for (unsigned trail = 0; trail < 256; ++trail) {
        const unsigned char pair[2] = {lead, static_cast<unsigned char>(trail)};
        const Converted c = ConvertOne(codec, pair, 2);
        // Only a full two-byte read giving exactly one unit counts as a character for this pair.
        if (c.step.status == IconvCodec::Status::Done && c.step.read == 2 && c.step.written == 2) {
            row->unit[trail] = static_cast<char16_t>(c.out[0] | c.out[1] << 8);
            row->length[trail] = 2;
        } else if (StoppedAtStart(c.step)) {
            row->unit[trail] = kReplacement;
            // Example: 0x81 0x30 gives U+FFFD of length 1, so 0x30 is read next as ASCII; 0x81
            // 0x41 with no character gives U+FFFD of length 2.
            row->length[trail] = IsTrail(pair[1]) ? 2 : 1;
        } else {
            // Any other answer from iconv leaves the row unbuilt, and the lookup reports nullopt.
            return nullptr;
        }
    }
    return row;
}

std::unique_ptr<EncodeBlock> BuildEncodeBlock(unsigned high) {
    IconvCodec codec("GBK", "UTF-16LE");
    auto block = std::make_unique<EncodeBlock>();
    for (unsigned low = 0; low < 256; ++low) {
        const char16_t unit = static_cast<char16_t>(high << 8 | low);
        // The unit is fed as its little-endian bytes.
        const unsigned char le[2] = {static_cast<unsigned char>(low),
                                     static_cast<unsigned char>(high)};
        const Converted c = ConvertOne(codec, le, 2);
        std::uint16_t& bytes = (*block)[low];
        // One output byte is a single-byte character. A pair must start with a lead byte and must
        // not end in 0xFF, which keeps kNoBytes unambiguous. A stop at the start marks the unit as
        // missing, except the euro sign, which gets 0x80.
        if (c.step.status == IconvCodec::Status::Done && c.step.read == 2 && c.step.written == 1)
            bytes = c.out[0];
        else if (c.step.status == IconvCodec::Status::Done && c.step.read == 2 &&
                 c.step.written == 2 && IsLead(c.out[0]) && c.out[1] != 0xFF)
            bytes = static_cast<std::uint16_t>(c.out[0] << 8 | c.out[1]);
        else if (StoppedAtStart(c.step))
            bytes = unit == kEuro ? kEuroByte : kNoBytes;
        else
            return nullptr;
    }
    return block;
}

// Publishes a part that one thread built; a thread that lost the race takes the
// winner's. Null when the part could not be built.
template <typename Part>
const Part* Publish(std::atomic<const Part*>& slot, std::unique_ptr<Part> built) {
    // A failed build publishes nothing, so the slot stays empty and a later call builds again.
    if (!built)
        return nullptr;
    const Part* expected = nullptr;
    // Only the first publisher succeeds, and its part is released to live as long as the tables.
    if (slot.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel))
        return built.release();
    // The losing part is freed with built, and the winner's part, now loaded into expected, is
    // returned.
    return expected;
}

class GbkTables {
public:
    // Checks that ASCII maps to itself both ways, and reads every byte on its own.
    GbkTables() {
        IconvCodec decoder("UTF-16LE", "GBK");
        IconvCodec encoder("GBK", "UTF-16LE");
        // If any check fails, usable_ stays false and Tables() returns null from then on.
        usable_ = DecodesAscii(decoder) && ReadSingleBytes(decoder) && EncodesAscii(encoder);
    }

    bool usable() const { return usable_; }
    char16_t Single(unsigned char c) const { return single_[c]; }
    const DecodeRow* Row(unsigned char lead) {
        // Only lead bytes 0x81 to 0xFE reach here, so lead - 0x80 falls within the 128 slots.
        const DecodeRow* row = rows_[lead - 0x80].load(std::memory_order_acquire);
        return row != nullptr ? row : Publish(rows_[lead - 0x80], BuildDecodeRow(lead));
    }
    const EncodeBlock* Block(char16_t unit) {
        // The high byte of the unit picks one of 256 blocks, each built by probing all 256 of its
        // units.
        const EncodeBlock* block = blocks_[unit >> 8].load(std::memory_order_acquire);
        return block != nullptr ? block : Publish(blocks_[unit >> 8], BuildEncodeBlock(unit >> 8));
    }

private:
    // A byte of 0x80 and up that starts no pair, or a lead byte cut off by the end.
    bool ReadSingleBytes(IconvCodec& decoder) {
        // Example: a lead byte on its own must stop at the start and reads as U+FFFD, while 0x80
        // reads as the euro sign.
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const unsigned char byte = static_cast<unsigned char>(b);
            const Converted c = ConvertOne(decoder, &byte, 1);
            // A lead byte that iconv converts alone is not accepted as a single character; it must
            // stop at the start.
            if (!IsLead(byte) && c.step.status == IconvCodec::Status::Done && c.step.written == 2)
                single_[b] = static_cast<char16_t>(c.out[0] | c.out[1] << 8);
            else if (StoppedAtStart(c.step))
                single_[b] = b == kEuroByte ? kEuro : kReplacement;
            else
                return false;
        }
        return true;
    }

    // Every byte below 0x80 as the unit of the same value, and back, in one conversion.
    static bool DecodesAscii(IconvCodec& decoder) {
        unsigned char bytes[0x80];
        char16_t units[0x80];
        for (unsigned b = 0; b < 0x80; ++b)
            bytes[b] = static_cast<unsigned char>(b);
        // One conversion of all 128 bytes, which must come out as 128 units of equal value.
        decoder.Reset();
        const IconvCodec::Step step =
            decoder.Convert(reinterpret_cast<const char*>(bytes), sizeof bytes,
                            reinterpret_cast<char*>(units), sizeof units);
        // written counts bytes: 128 units are 256 bytes.
        if (step.status != IconvCodec::Status::Done || step.written != sizeof units)
            return false;
        for (unsigned b = 0; b < 0x80; ++b)
            if (units[b] != b)
                return false;
        return true;
    }
    static bool EncodesAscii(IconvCodec& encoder) {
        char16_t units[0x80];
        unsigned char bytes[0x80];
        for (unsigned b = 0; b < 0x80; ++b)
            units[b] = static_cast<char16_t>(b);
        encoder.Reset();
        const IconvCodec::Step step =
            encoder.Convert(reinterpret_cast<const char*>(units), sizeof units,
                            reinterpret_cast<char*>(bytes), sizeof bytes);
        if (step.status != IconvCodec::Status::Done || step.written != sizeof bytes)
            return false;
        for (unsigned b = 0; b < 0x80; ++b)
            if (bytes[b] != b)
                return false;
        return true;
    }

    bool usable_ = false;
    char16_t single_[256] = {};
    // One slot for each byte from 0x80 to 0xFF, though only lead bytes are filled; null means the
    // row is not built yet.
    std::atomic<const DecodeRow*> rows_[0x80] = {};
    std::atomic<const EncodeBlock*> blocks_[0x100] = {};
};

// Built once, on first use, and kept for the life of the process.
GbkTables* Tables() {
    // Never deleted, so every row and block handed out stays valid for the whole process. The
    // static initialiser runs once, even when first calls race.
    static GbkTables* const tables = new GbkTables();
    // Unusable tables give null on every call, so each conversion then takes the iconv path.
    return tables->usable() ? tables : nullptr;
}

template <bool kWrite>
std::optional<std::size_t> Decode(GbkTables& tables, const unsigned char* s, std::size_t n,
                                  char16_t* out) {
    std::size_t i = 0, o = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            // The counting form passes null, so the run is measured without being written.
            const std::size_t run = WidenAscii(s + i, n - i, kWrite ? out + o : nullptr);
            i += run, o += run;
            // If the ASCII run ends the input the loop stops; otherwise s[i] is now 0x80 or above.
            if (i >= n)
                break;
        }
        const unsigned char c = s[i];
        // Starts from the single-byte reading, which also covers a lead byte that is the last
        // byte.
        char16_t unit = tables.Single(c);
        std::size_t length = 1;
        if (IsLead(c) && i + 1 < n) {
            const DecodeRow* row = tables.Row(c);
            if (row == nullptr)
                return std::nullopt;
            unit = row->unit[s[i + 1]];
            // Example: 0x81 then 0x30 gives one U+FFFD of length 1, and 0x30 is read next as
            // ASCII.
            length = row->length[s[i + 1]];
        }
        if constexpr (kWrite)
            out[o] = unit;
        // Each character, replaced or not, gives exactly one unit, so o never exceeds the byte
        // count.
        ++o, i += length;
    }
    return o;
}

template <bool kWrite>
std::optional<std::size_t> Encode(GbkTables& tables, const char16_t* s, std::size_t n,
                                  std::string_view defaultChar, bool* usedDefault,
                                  unsigned char* out) {
    std::size_t i = 0, o = 0;
    auto put = [&](unsigned byte) {
        if constexpr (kWrite)
            out[o] = static_cast<unsigned char>(byte);
        ++o;
    };
    while (i < n) {
        if (s[i] < 0x80) {
            // Copies the run of units below 0x80 as bytes of the same value.
            const std::size_t run = NarrowAscii(s + i, n - i, kWrite ? out + o : nullptr);
            i += run, o += run;
            if (i >= n)
                break;
        }
        const char16_t unit = s[i++];
        std::uint16_t bytes =
            kNoBytes; // a surrogate, paired or not: 936 has nothing beyond the BMP
        if (!IsSurrogate(unit)) {
            const EncodeBlock* block = tables.Block(unit);
            if (block == nullptr)
                return std::nullopt;
            bytes = (*block)[unit & 0xFF];
        }
        // The default character is written whole, once per unit, so a surrogate pair gives two
        // copies.
        if (bytes == kNoBytes) {
            for (char d : defaultChar)
                put(static_cast<unsigned char>(d));
            if (usedDefault != nullptr)
                *usedDefault = true;
        } else if (bytes >= 0x100) {
            // Lead byte first, then trail byte.
            put(bytes >> 8), put(bytes & 0xFF);
        } else {
            put(bytes);
        }
    }
    // Counted in bytes: at most two per unit, since the default character is one or two bytes.
    return o;
}

} // namespace

std::optional<std::size_t> DecodeGbk(std::string_view source, char16_t* out) {
    GbkTables* tables = Tables();
    if (tables == nullptr)
        return std::nullopt;
    const auto* s = reinterpret_cast<const unsigned char*>(source.data());
    // A null out selects the counting form, so both forms walk the same path and agree on the
    // size.
    return out != nullptr ? Decode<true>(*tables, s, source.size(), out)
                          : Decode<false>(*tables, s, source.size(), nullptr);
}

std::optional<std::size_t> EncodeGbk(std::u16string_view source, std::string_view defaultChar,
                                     bool* usedDefault, char* out) {
    GbkTables* tables = Tables();
    if (tables == nullptr)
        return std::nullopt;
    auto* o = reinterpret_cast<unsigned char*>(out);
    return out != nullptr
               ? Encode<true>(*tables, source.data(), source.size(), defaultChar, usedDefault, o)
               : Encode<false>(*tables, source.data(), source.size(), defaultChar, usedDefault,
                               nullptr);
}

} // namespace kesmora::platform
