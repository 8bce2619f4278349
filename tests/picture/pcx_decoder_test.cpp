/*
 * Checks DecodePcx against references it does not share code with. ImageMagick's `convert` writes
 * 8-bit files and reads them back as PNG. A PNG source is compared with its 24-bit PCX copy.
 * EncodePlanarPcx supplies the layouts below 8 bits. The remaining tests feed damaged, cut,
 * unsupported or oversized files and expect an empty picture. Decoded pixels are read as rows of
 * width × 4 bytes (red, green, blue, alpha) with no row padding.
 */
#include "picture/image_format.h"
#include "picture/pcx_decoder.h"
#include "tests/picture/picture_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace kesmora {
namespace {

using test::EncodePlanarPcx;
using test::ReadPng;
using test::RunConvert;

// Adapts a QByteArray to the pointer-and-size interface.
RgbaPicture Decode(const QByteArray& pcx) {
    return DecodePcx(reinterpret_cast<const unsigned char*>(pcx.constData()),
                     static_cast<std::size_t>(pcx.size()));
}

// Compares every pixel of a decoded picture with a reference image (RGBA8888); on the
// first difference the failure names the place and both colours.
void ExpectSamePixels(const RgbaPicture& decoded, const QImage& reference, const char* name) {
    // A failed assertion here returns only from this helper, so the calling test records the
    // failure and carries on with its next case.
    ASSERT_FALSE(decoded.empty()) << name;
    ASSERT_EQ(decoded.width, reference.width()) << name;
    ASSERT_EQ(decoded.height, reference.height()) << name;
    // Decoded rows are packed tightly, width × 4 bytes each, while constScanLine follows QImage's
    // own row stride.
    for (int y = 0; y < decoded.height; ++y) {
        const uchar* want = reference.constScanLine(y);
        const unsigned char* got =
            decoded.pixels.data() + std::size_t(y) * std::size_t(decoded.width) * 4;
        for (int i = 0; i < decoded.width * 4; ++i) {
            // The int casts make a mismatch print as numbers rather than characters; i / 4 and i %
            // 4 split the byte offset into pixel and channel.
            ASSERT_EQ(int(got[i]), int(want[i]))
                << name << ": pixel " << i / 4 << "," << y << " channel " << i % 4;
        }
    }
}

// The cast to unsigned char keeps bytes of 128 and up from turning negative. Offset 3 holds bits
// per pixel and offset 65 the plane count, as EncodePlanarPcx writes them.
int HeaderByte(const QByteArray& pcx, int offset) {
    return static_cast<unsigned char>(pcx[offset]);
}

// ImageMagick writes the 8-bit layouts: one plane with the 256-colour palette, three
// planes of red, green and blue, four with alpha. Its own reading of each file is the
// reference.
TEST(PcxDecoderTest, MatchesImageMagickOnItsOwnFiles) {
    struct Case {
        const char* name;
        QStringList make; // arguments before the output
        int planes;
    };
    const QStringList source = {QStringLiteral("-seed"), QStringLiteral("7"),
                                QStringLiteral("-size"), QStringLiteral("37x9"),
                                QStringLiteral("plasma:")};
    const Case cases[] = {
        {"24-bit", source + QStringList{QStringLiteral("-type"), QStringLiteral("truecolor")}, 3},
        {"8-bit with palette",
         source + QStringList{QStringLiteral("-colors"), QStringLiteral("200"),
                              QStringLiteral("-type"), QStringLiteral("palette")},
         1},
        {"32-bit with alpha",
         {QStringLiteral("-size"), QStringLiteral("37x9"),
          QStringLiteral("gradient:rgba(255,0,0,1)-rgba(0,90,255,0.2)")},
         4},
    };
    // A file counts as a case only after its header shows 8 bits and the expected plane count; the
    // reference is then ImageMagick's own reading of that same file.
    for (const Case& c : cases) {
        const QByteArray pcx = RunConvert(c.make + QStringList{QStringLiteral("pcx:-")});
        ASSERT_GT(pcx.size(), 128) << c.name;
        ASSERT_EQ(HeaderByte(pcx, 3), 8) << c.name;
        ASSERT_EQ(HeaderByte(pcx, 65), c.planes) << c.name << ": ImageMagick chose another layout";
        const QImage reference =
            ReadPng(RunConvert({QStringLiteral("pcx:-"), QStringLiteral("png:-")}, pcx));
        ExpectSamePixels(Decode(pcx), reference, c.name);
    }
}

// The 24-bit file against the lossless source picture itself, so that a fault shared with
// ImageMagick's reader would still show.
TEST(PcxDecoderTest, TrueColourMatchesItsPngSource) {
    const QStringList source = {QStringLiteral("-seed"), QStringLiteral("3"),
                                QStringLiteral("-size"), QStringLiteral("64x31"),
                                QStringLiteral("plasma:")};
    // The source is written as a lossless 24-bit PNG, and the PCX is made from those same bytes,
    // so the decoder is compared with the source rather than with a second reading.
    const QByteArray png = RunConvert(source + QStringList{QStringLiteral("png24:-")});
    const QByteArray pcx = RunConvert({QStringLiteral("png:-"), QStringLiteral("-type"),
                                       QStringLiteral("truecolor"), QStringLiteral("pcx:-")},
                                      png);
    ExpectSamePixels(Decode(pcx), ReadPng(png), "24-bit from png");
}

// Sixteen RGB entries, 48 bytes, the size of the header palette. Red runs 5, 21, …, 245, so no two
// entries are equal.
QByteArray SixteenColours() {
    QByteArray palette;
    for (int i = 0; i < 16; ++i) {
        palette.append(char(i * 16 + 5)).append(char(255 - i * 13)).append(char((i * 71) & 0xFF));
    }
    return palette;
}

// Packed and planar layouts of up to four bits, which ImageMagick does not write: encoded
// here, read by ImageMagick as the reference and also checked against the palette. (One
// bit in one plane is left out: ImageMagick reads it with 0 as white, the other way round
// from the format's black-and-white convention; see the test after this one.)
TEST(PcxDecoderTest, ReadsPlanarLayoutsLikeImageMagick) {
    struct Case {
        const char* name;
        int bitsPerPixel;
        int planes;
    };
    const Case cases[] = {
        {"2 bits", 2, 1},          {"4 bits packed", 4, 1},         {"1 bit, 2 planes", 1, 2},
        {"1 bit, 3 planes", 1, 3}, {"1 bit, 4 planes (EGA)", 1, 4},
    };
    const int width = 37, height = 9;
    const QByteArray palette = SixteenColours();
    for (const Case& c : cases) {
        // There are 2^(bits × planes) colours: 4 for two bits or two one-bit planes, 8 for three
        // planes, 16 for four bits or four planes.
        const int colours = 1 << (c.bitsPerPixel * c.planes);
        std::vector<int> indexes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Gives runs of three equal pixels, shifted by one index on each row.
                indexes.push_back((x / 3 + y) % colours);
            }
        }
        const QByteArray pcx =
            EncodePlanarPcx(width, height, c.bitsPerPixel, c.planes, indexes, palette);
        const RgbaPicture decoded = Decode(pcx);
        const QImage reference =
            ReadPng(RunConvert({QStringLiteral("pcx:-"), QStringLiteral("png:-")}, pcx));
        ExpectSamePixels(decoded, reference, c.name);
        // Pixel (20, 4) is pixel 4 × 37 + 20 = 168. Its index is (20 / 3 + 4) % colours, which is
        // 10 with sixteen colours and 2 with four or eight.
        const int i = 4 * width + 20; // pixel 20,4
        const unsigned char* got = decoded.pixels.data() + 4 * i;
        // Compares the red, green and blue bytes with that palette entry, so a fault shared by the
        // decoder and ImageMagick would still show.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got), 3), palette.mid(3 * indexes[i], 3))
            << c.name;
    }
}

// A 2 × 2 one-bit picture of indexes 0, 1, 1, 0. The header palette's entry 0 is (5, 255, 0), yet
// 0 must come out opaque black and 1 opaque white.
TEST(PcxDecoderTest, OneBitIsBlackAndWhiteWhateverTheHeaderPalette) {
    const std::vector<int> indexes = {0, 1, 1, 0};
    const RgbaPicture decoded = Decode(EncodePlanarPcx(2, 2, 1, 1, indexes, SixteenColours()));
    ASSERT_FALSE(decoded.empty());
    const std::vector<unsigned char> expected = {0,   0,   0,   255, 255, 255, 255, 255,
                                                 255, 255, 255, 255, 0,   0,   0,   255};
    EXPECT_EQ(decoded.pixels, expected);
}

// Takes the file by value and writes a little-endian 16-bit word, so the caller's good file stays
// unchanged.
QByteArray WithWord(QByteArray pcx, int offset, int value) {
    pcx[offset] = char(value & 0xFF);
    pcx[offset + 1] = char((value >> 8) & 0xFF);
    return pcx;
}

QByteArray WithByte(QByteArray pcx, qsizetype offset, int value) {
    pcx[offset] = char(value);
    return pcx;
}

// An 8-bit one-plane picture: the runs, then 0x0C and 256 colours.
QByteArray VgaPicture(int width, int height, bool withPalette) {
    // Indexes step by 7 modulo 256, so neighbouring pixels differ and the runs stay short; the
    // header palette is left zero.
    std::vector<int> indexes;
    for (int i = 0; i < width * height; ++i) {
        indexes.push_back((i * 7) % 256);
    }
    QByteArray pcx = EncodePlanarPcx(width, height, 8, 1, indexes, QByteArray(48, '\0'));
    if (withPalette) {
        // The 0x0C marker and 768 palette bytes close the file, so the marker sits 769 bytes
        // before the end; the damaged-marker case below relies on that.
        pcx.append(char(0x0C));
        for (int i = 0; i < 256; ++i) {
            pcx.append(char(i)).append(char(255 - i)).append(char(i / 2));
        }
    }
    return pcx;
}

TEST(PcxDecoderTest, RefusesWhatItCannotReadInFull) {
    const QByteArray good =
        EncodePlanarPcx(37, 9, 1, 4, std::vector<int>(37 * 9, 5), SixteenColours());
    ASSERT_FALSE(Decode(good).empty());
    const QByteArray vga = VgaPicture(20, 6, true);
    ASSERT_FALSE(Decode(vga).empty());
    const std::vector<int> fives(37 * 9, 5);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Offsets 4 and 6 hold the left and top edges, which EncodePlanarPcx leaves at zero. Offsets 8
    // and 10 hold the right and bottom edges, 65 the planes and 66 the bytes per line.
    // Thirty-seven one-bit pixels need 5 bytes, padded to 6, so 4 is too short. Right and bottom
    // edges of 65535 give 65536 × 65536 pixels.
    const Case cases[] = {
        {"short header", good.left(100)},
        {"header alone", good.left(128)},
        {"runs cut short", good.left(good.size() - 1)},
        {"8 bits without the closing palette", VgaPicture(20, 6, false)},
        {"8 bits with a damaged palette marker", WithByte(vga, vga.size() - 769, 0x0D)},
        {"not pcx", WithByte(good, 0, 0x0B)},
        {"right edge left of the left edge", WithWord(good, 4, 40)},
        {"bottom above the top", WithWord(good, 6, 10)},
        {"scan line shorter than the width", WithWord(good, 66, 4)},
        {"zero bytes per line", WithWord(good, 66, 0)},
        {"8 bits in two planes", EncodePlanarPcx(37, 9, 8, 2, fives, SixteenColours())},
        {"4 bits in two planes", EncodePlanarPcx(37, 9, 4, 2, fives, SixteenColours())},
        {"1 bit in five planes", EncodePlanarPcx(37, 9, 1, 5, fives, SixteenColours())},
        {"no planes", WithByte(good, 65, 0)},
        {"65536 by 65536 pixels", WithWord(WithWord(good, 8, 65535), 10, 65535)},
    };
    for (const Case& c : cases) {
        // An exact-size copy, so that a read past the end is one past the allocation.
        const std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_TRUE(DecodePcx(bytes.data(), bytes.size()).empty()) << c.name;
    }
}

TEST(PcxDecoderTest, EveryCutOfAValidFileIsRefused) {
    const QByteArray pcx =
        RunConvert({QStringLiteral("-seed"), QStringLiteral("5"), QStringLiteral("-size"),
                    QStringLiteral("23x7"), QStringLiteral("plasma:"), QStringLiteral("-colors"),
                    QStringLiteral("50"), QStringLiteral("pcx:-")});
    ASSERT_FALSE(Decode(pcx).empty());
    // Covers every prefix, from empty up to one byte short of the whole file.
    for (int n = 0; n < pcx.size(); ++n) {
        const std::vector<unsigned char> cut(pcx.begin(), pcx.begin() + n);
        EXPECT_TRUE(DecodePcx(cut.data(), cut.size()).empty()) << "first " << n << " bytes";
    }
}

TEST(PcxDecoderTest, PixelCountIsBounded) {
    // All zero, so the runs stay short: 4096 * 4096 is exactly the limit.
    const auto blank = [](int width, int height) {
        return Decode(EncodePlanarPcx(width, height, 1, 1,
                                      std::vector<int>(std::size_t(width) * std::size_t(height), 0),
                                      QByteArray(48, '\0')));
    };
    // 4096 × 4096 = 16777216 pixels. One more column gives 4097 × 4096 = 16781312, which is 4096
    // over.
    ASSERT_EQ(4096ULL * 4096ULL, kMaxPicturePixels);
    EXPECT_FALSE(blank(4096, 4096).empty()) << "at the limit";
    EXPECT_TRUE(blank(4097, 4096).empty()) << "one column over";
}

} // namespace
} // namespace kesmora
