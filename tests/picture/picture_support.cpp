/*
 * Makes the inputs for the picture tests. It runs ImageMagick's convert as a child process, reads
 * its PNG output as RGBA, and writes PCX, PNG and GIF files by hand. EncodePlanarPcx fills a
 * 128-byte header, packs each row's planes into padded scan lines and run-length encodes the whole
 * stream. MakeGreyPng frames IHDR, a stored-block zlib IDAT and IEND, each with its CRC.
 */
#include "tests/picture/picture_support.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace kesmora::test {

namespace {

void PutWord(QByteArray* out, int offset, int value) {
    (*out)[offset] = static_cast<char>(value & 0xFF);
    (*out)[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void AppendBigEndian(QByteArray* out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->append(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Bitwise CRC-32 as PNG chunks use it. 0u - (crc & 1) is all ones only when the low bit is set, so
// the polynomial is applied only then.
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void AppendChunk(QByteArray* png, const char* type, const QByteArray& data) {
    AppendBigEndian(png, static_cast<quint32>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png->append(typed);
    AppendBigEndian(png, Crc32(typed));
}

// A zlib stream of stored (uncompressed) blocks.
QByteArray StoredZlib(const QByteArray& raw) {
    QByteArray out("\x78\x01", 2);
    // Adler-32 sums, reduced modulo 65521 after each byte; they follow the blocks, big-endian.
    quint32 a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, and the at == 0 test still writes one empty final
    // block for empty input. 70000 bytes give blocks of 65535 and 4465, and only the second is
    // marked final.
    for (qsizetype at = 0; at == 0 || at < raw.size(); at += 65535) {
        const qsizetype n = std::min<qsizetype>(65535, raw.size() - at);
        out.append(static_cast<char>(at + n >= raw.size() ? 1 : 0));
        out.append(static_cast<char>(n & 0xFF)).append(static_cast<char>(n >> 8));
        out.append(static_cast<char>(~n & 0xFF)).append(static_cast<char>((~n >> 8) & 0xFF));
        out.append(raw.mid(at, n));
    }
    AppendBigEndian(&out, (b << 16) | a);
    return out;
}

void AppendRuns(QByteArray* out, const QByteArray& plain) {
    for (qsizetype i = 0; i < plain.size();) {
        const char value = plain[i];
        qsizetype n = 1;
        while (i + n < plain.size() && plain[i + n] == value && n < 63) {
            ++n;
        }
        // Runs stop at 63 so the count byte stays a count. A lone byte with both top bits set is
        // written as a run of one, 0xC1 then the byte, because on its own it would read as a
        // count.
        if (n > 1 || (static_cast<unsigned char>(value) & 0xC0) == 0xC0) {
            out->append(static_cast<char>(0xC0 | n));
        }
        out->append(value);
        i += n;
    }
}

} // namespace

QByteArray RunConvert(const QStringList& arguments, const QByteArray& input) {
    QProcess convert;
    convert.start(QStringLiteral("convert"), arguments);
    if (!convert.waitForStarted(10000)) {
        ADD_FAILURE() << "ImageMagick's convert does not start";
        return {};
    }
    convert.write(input);
    // Closing the write channel lets convert see the end of its standard input.
    convert.closeWriteChannel();
    // A timeout or non-zero exit adds a non-fatal failure and returns an empty array, which the
    // callers' size and emptiness checks then catch.
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0) {
        ADD_FAILURE() << "convert failed: " << convert.readAllStandardError().toStdString();
        return {};
    }
    return convert.readAllStandardOutput();
}

QImage ReadPng(const QByteArray& png) {
    // RGBA8888 stores bytes in red, green, blue, alpha order, the order in which decoded pixels
    // are compared.
    return QImage::fromData(png, "png").convertToFormat(QImage::Format_RGBA8888);
}

QByteArray EncodePlanarPcx(int width, int height, int bitsPerPixel, int planes,
                           const std::vector<int>& indexes, const QByteArray& palette) {
    // Bytes for one plane's row, rounded up to an even count: 37 one-bit pixels need 5 and get 6.
    const int bytesPerLine = ((width * bitsPerPixel + 7) / 8 + 1) / 2 * 2;
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = static_cast<char>(bitsPerPixel);
    PutWord(&pcx, 8, width - 1);
    PutWord(&pcx, 10, height - 1);
    pcx.replace(16, 48, palette.left(48));
    pcx[65] = static_cast<char>(planes);
    PutWord(&pcx, 66, bytesPerLine);
    PutWord(&pcx, 68, 1);

    const int mask = (1 << bitsPerPixel) - 1;
    QByteArray plain;
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < planes; ++k) {
            QByteArray line(bytesPerLine, '\0');
            for (int x = 0; x < width; ++x) {
                const int bits =
                    (indexes[static_cast<std::size_t>(y * width + x)] >> (k * bitsPerPixel)) & mask;
                const int bit = x * bitsPerPixel;
                // Pixels fill each byte from the top bit down. With 2 bits, x = 5 starts at bit
                // 10, which is byte 1 shifted left by 8 − 2 − 2 = 4.
                line[bit / 8] =
                    static_cast<char>(line[bit / 8] | bits << (8 - bitsPerPixel - bit % 8));
            }
            plain.append(line);
        }
    }
    AppendRuns(&pcx, plain);
    return pcx;
}

QByteArray MakeGreyPng(int width, int height, int rows) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(&header, static_cast<quint32>(width));
    AppendBigEndian(&header, static_cast<quint32>(height));
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, deflate, no filter, no interlace
    AppendChunk(&png, "IHDR", header);
    // Each row is a filter byte of 0 followed by width zero bytes. With fewer rows than the
    // height, the data stops early.
    AppendChunk(&png, "IDAT", StoredZlib(QByteArray(qsizetype(rows) * (width + 1), '\0')));
    AppendChunk(&png, "IEND", {});
    return png;
}

QByteArray MakeOnePixelGif(int width, int height) {
    QByteArray gif("GIF89a");
    gif.append(static_cast<char>(width & 0xFF)).append(static_cast<char>(width >> 8));
    gif.append(static_cast<char>(height & 0xFF)).append(static_cast<char>(height >> 8));
    gif.append("\x80\x00\x00", 3);             // two-colour global table
    gif.append("\xFF\x00\x00\x00\x00\xFF", 6); // red, blue
    gif.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    gif.append("\x02\x02\x44\x01\x00\x3B", 6); // one pixel of colour 0, trailer
    return gif;
}

} // namespace kesmora::test
