/*
 * Turns a PCX file into RGBA pixels in one pass. ReadHeader checks the 128-byte header and accepts
 * three families of layout. DecodePcx then limits the pixel count and checks the stream length
 * before it allocates, takes the palette, and passes each scan line (all its planes) from
 * RunReader to ConvertLine. RunReader keeps an unfinished run between calls, which lets a run
 * cross from one scan line into the next. A failure at any stage drops the whole picture and
 * returns an empty one.
 */
#include "picture/pcx_decoder.h"

#include "picture/image_format.h"

namespace kesmora {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kVgaPaletteSize = 1 + 256 * 3; // 0x0C marker and 256 colours
constexpr unsigned char kVgaPaletteMarker = 0x0C;

struct PcxHeader {
    int bitsPerPixel = 0;
    int planes = 0;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    // Points into the caller's buffer at header byte 16, so it is valid only while that data
    // lives.
    const unsigned char* headerPalette = nullptr; // 16 colours, 3 bytes each
};

// A little-endian 16-bit word: the bytes 08 01 give 0x0108 = 264.
int Word(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

bool IsTrueColour(const PcxHeader& h) {
    return h.bitsPerPixel == 8 && (h.planes == 3 || h.planes == 4);
}

bool IsVgaIndexed(const PcxHeader& h) {
    return h.bitsPerPixel == 8 && h.planes == 1;
}

bool IsHeaderIndexed(const PcxHeader& h) {
    const bool packed = h.bitsPerPixel == 1 || h.bitsPerPixel == 2 || h.bitsPerPixel == 4;
    // The index bits of all planes together must fit the 16-entry header palette. For example, 1
    // bit in 4 planes or 4 bits in 1 plane pass, while 2 bits in 4 planes (8 bits) fails.
    return packed && h.planes >= 1 && h.bitsPerPixel * h.planes <= 4;
}

bool ReadHeader(const unsigned char* data, std::size_t size, PcxHeader* h) {
    if (size < kHeaderSize || SniffImageFormat(data, size) != ImageFormat::Pcx) {
        return false;
    }
    // The bounds are inclusive, so xMin 0 and xMax 639 give a width of 640.
    const int xMin = Word(data + 4), yMin = Word(data + 6);
    const int xMax = Word(data + 8), yMax = Word(data + 10);
    if (xMax < xMin || yMax < yMin) {
        return false;
    }
    h->bitsPerPixel = data[3];
    h->planes = data[65];
    h->width = xMax - xMin + 1;
    h->height = yMax - yMin + 1;
    h->bytesPerLine = Word(data + 66);
    h->headerPalette = data + 16;
    if (!IsTrueColour(*h) && !IsVgaIndexed(*h) && !IsHeaderIndexed(*h)) {
        return false;
    }
    // Each plane line must hold width times bits, rounded up to whole bytes. A width of 10 at 1
    // bit needs 2 bytes.
    const long long bitsPerLine = static_cast<long long>(h->width) * h->bitsPerPixel;
    return h->bytesPerLine > 0 && h->bytesPerLine >= (bitsPerLine + 7) / 8;
}

// The run-length stream: a byte of 0xC0 or more repeats the next byte (its low six bits
// times); any other byte stands for itself. Runs may cross scan lines.
class RunReader {
public:
    RunReader(const unsigned char* p, const unsigned char* end) : p_(p), end_(end) {}

    // Writes exactly n bytes, or returns false when the stream ends first, including when a run
    // marker is the last byte. A run longer than what is still needed leaves its remainder in
    // runLeft_ for the next call.
    bool Fill(unsigned char* out, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            if (runLeft_ > 0) {
                out[done++] = runValue_;
                --runLeft_;
                continue;
            }
            if (p_ == end_) {
                return false;
            }
            const unsigned char b = *p_++;
            if (b < 0xC0) {
                out[done++] = b;
                continue;
            }
            if (p_ == end_) {
                return false;
            }
            // A count of 0 (byte 0xC0) uses up its value byte and produces nothing.
            runLeft_ = b & 0x3F;
            runValue_ = *p_++;
        }
        return true;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
    int runLeft_ = 0;
    unsigned char runValue_ = 0;
};

// Most output a stream of `available` bytes can give: 63 bytes for every two.
bool CanHold(std::size_t available, unsigned long long scanBytes) {
    // With 5 bytes available, at most 2 × 63 + 1 = 127 bytes can come out.
    const unsigned long long most = (available / 2) * 63ULL + available % 2;
    return scanBytes <= most;
}

unsigned PixelBits(const unsigned char* plane, std::size_t x, int bitsPerPixel) {
    const std::size_t bit = x * static_cast<std::size_t>(bitsPerPixel);
    // Pixels are packed from the most significant bit. At 2 bits, pixel x = 5 starts at bit 10, so
    // the result is byte 1 shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const int shift = 8 - bitsPerPixel - static_cast<int>(bit % 8);
    return (plane[bit / 8] >> shift) & ((1u << bitsPerPixel) - 1);
}

// The colour table of an indexed picture, 3 bytes per entry. A one-bit, one-plane
// picture is black and white whatever the header holds, as other readers have it.
std::vector<unsigned char> IndexedPalette(const PcxHeader& h, const unsigned char* vga) {
    if (vga != nullptr) {
        // VGA indices have 8 bits, so any of the 256 entries can be chosen.
        return std::vector<unsigned char>(vga, vga + 256 * 3);
    }
    if (h.bitsPerPixel * h.planes == 1) {
        return {0, 0, 0, 255, 255, 255};
    }
    // 16 entries cover every index that IsHeaderIndexed allows, which is at most 4 bits.
    return std::vector<unsigned char>(h.headerPalette, h.headerPalette + 16 * 3);
}

void ConvertLine(const PcxHeader& h, const unsigned char* line,
                 const std::vector<unsigned char>& palette, unsigned char* out) {
    const std::size_t bpl = static_cast<std::size_t>(h.bytesPerLine);
    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t planes = static_cast<std::size_t>(h.planes);
    for (std::size_t x = 0; x < width; ++x, out += 4) {
        if (IsTrueColour(h)) {
            out[0] = line[x];
            out[1] = line[bpl + x];
            out[2] = line[2 * bpl + x];
            // The planes lie one after another in the line, each bytesPerLine long. Three planes
            // get opaque alpha.
            out[3] = h.planes == 4 ? line[3 * bpl + x] : 255;
            continue;
        }
        unsigned index = 0;
        for (std::size_t k = 0; k < planes; ++k) {
            // Plane k supplies the k-th group of index bits. With 1 bit and 4 planes, the bits 1,
            // 0, 1, 1 from planes 0 to 3 give index 1 + 4 + 8 = 13.
            index |= PixelBits(line + k * bpl, x, h.bitsPerPixel)
                     << (k * static_cast<std::size_t>(h.bitsPerPixel));
        }
        const unsigned char* colour = palette.data() + 3 * index;
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        out[3] = 255;
    }
}

} // namespace

RgbaPicture DecodePcx(const unsigned char* data, std::size_t size) {
    PcxHeader h;
    if (!ReadHeader(data, size, &h)) {
        return {};
    }
    const unsigned long long pixels =
        static_cast<unsigned long long>(h.width) * static_cast<unsigned long long>(h.height);
    if (pixels > kMaxPicturePixels) {
        return {};
    }

    // The 256-colour palette closes the file; the run-length data stops in front of it.
    const unsigned char* vga = nullptr;
    std::size_t streamEnd = size;
    if (IsVgaIndexed(h)) {
        // The size test also guarantees that the file holds both the header and the palette, so
        // streamEnd stays at or above kHeaderSize.
        if (size < kHeaderSize + kVgaPaletteSize ||
            data[size - kVgaPaletteSize] != kVgaPaletteMarker) {
            return {};
        }
        vga = data + size - kVgaPaletteSize + 1;
        streamEnd = size - kVgaPaletteSize;
    }

    // Refuse a stream too short for the picture before allocating for it.
    const std::size_t lineBytes =
        static_cast<std::size_t>(h.planes) * static_cast<std::size_t>(h.bytesPerLine);
    const std::size_t height = static_cast<std::size_t>(h.height);
    // streamEnd is never below kHeaderSize here, because ReadHeader needs 128 bytes and the VGA
    // branch needs 897. The subtraction therefore does not wrap.
    if (!CanHold(streamEnd - kHeaderSize, static_cast<unsigned long long>(lineBytes) * height)) {
        return {};
    }

    const std::vector<unsigned char> palette =
        IsTrueColour(h) ? std::vector<unsigned char>() : IndexedPalette(h, vga);
    RgbaPicture picture;
    picture.width = h.width;
    picture.height = h.height;
    picture.pixels.resize(static_cast<std::size_t>(pixels) * 4);
    // One buffer holds all the planes of a scan line and is reused for every row.
    std::vector<unsigned char> line(lineBytes);
    RunReader runs(data + kHeaderSize, data + streamEnd);
    const std::size_t rowBytes = static_cast<std::size_t>(h.width) * 4;
    // Exactly height rows are decoded, and any stream bytes left after the last row are ignored.
    for (std::size_t y = 0; y < height; ++y) {
        if (!runs.Fill(line.data(), lineBytes)) {
            return {};
        }
        // ConvertLine reads only the first width pixels of each plane, so any padding up to
        // bytesPerLine is dropped.
        ConvertLine(h, line.data(), palette, picture.pixels.data() + y * rowBytes);
    }
    return picture;
}

} // namespace kesmora
