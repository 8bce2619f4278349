#include "sandbox/helper/helper.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace kesmora::sandbox {
namespace {

// The smallest GIF: one transparent pixel (Qt writes no GIF to make one from).
constexpr unsigned char kOnePixelGif[] = {
    'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

Bytes Written(const QImage& image, const char* format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return Bytes();
    return Bytes(buffer.data().constData(), static_cast<std::size_t>(buffer.data().size()));
}

} // namespace

void WarmUp() {
    // The engine, its support script, dates and locale-aware strings.
    ReadRecordValues("(function () { return {picture: String(new Date()) + (1.5).toLocaleString(),"
                     " site: 'a'.localeCompare('b') + new RegExp('a+', 'g').source}; })()");
    // GBK both ways: the code-page tables are filled from iconv's modules on first use.
    ReadRecordValues("{\"picture\": \"p\xC4\xE3\", \"site\": \"s\"}");
    // Every reader a tile uses: the plugins load on first use.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(0xFF336699u);
    for (const char* format : {"png", "jpeg", "bmp", "ico", "cur"})
        DecodeTilePicture(Written(image, format));
    DecodeTilePicture(Bytes(kOnePixelGif, sizeof kOnePixelGif));
}

} // namespace kesmora::sandbox
