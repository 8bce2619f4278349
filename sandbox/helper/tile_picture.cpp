#include "sandbox/helper/helper.h"

#include "picture/image_format.h"
#include "picture/pcx_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace kesmora::sandbox {
namespace {

// A size the reader announces from the header is checked before decoding; a reader
// that cannot tell is held by Qt's own allocation limit while it decodes.
bool WithinLimit(const QSize& size) {
    if (!size.isValid())
        return true;
    const auto pixels = static_cast<unsigned long long>(size.width()) *
                        static_cast<unsigned long long>(size.height());
    return pixels <= kMaxPicturePixels;
}

TileFrame ClipToTile(const QImage& image, int delayMs) {
    const QImage tile =
        image.copy(0, 0, std::min(image.width(), kTileWidth), std::min(image.height(), kTileHeight))
            .convertToFormat(QImage::Format_ARGB32);
    TileFrame frame;
    frame.width = tile.width();
    frame.height = tile.height();
    frame.delayMs = std::clamp(delayMs, 0, kMaxFrameDelayMs);
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(&frame.pixels[static_cast<std::size_t>(y) * frame.width], tile.constScanLine(y),
                    static_cast<std::size_t>(frame.width) * 4);
    return frame;
}

TilePicture Still(const QImage& image) {
    TilePicture picture;
    if (!image.isNull() && image.width() > 0 && image.height() > 0)
        picture.frames.push_back(ClipToTile(image, 0));
    return picture;
}

// The frames as an animation would play them: the reader composes each full frame.
// A file cut short keeps the frames before the cut, as a movie would play them.
TilePicture DecodeFrames(QImageReader* reader) {
    TilePicture picture;
    picture.loopCount = std::clamp(reader->loopCount(), -1, 0xFFFF);
    QImage image;
    while (picture.frames.size() < static_cast<std::size_t>(kMaxTileFrames) &&
           reader->read(&image) && !image.isNull())
        picture.frames.push_back(ClipToTile(image, reader->nextImageDelay()));
    if (picture.frames.size() == 1) {
        picture.frames.front().delayMs = 0;
        picture.loopCount = 0;
    }
    return picture;
}

TilePicture DecodeWithQt(const Bytes& bytes, ImageFormat format) {
    QByteArray array = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&array);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QtFormatName(format));
    reader.setDecideFormatFromContent(false);
    if (!WithinLimit(reader.size()))
        return {};
    if (format == ImageFormat::Gif)
        return DecodeFrames(&reader);
    QImage image;
    if (!reader.read(&image))
        return {};
    return Still(image);
}

TilePicture DecodePcxPicture(const Bytes& bytes) {
    const RgbaPicture pcx = DecodePcx(bytes.data(), bytes.size());
    if (pcx.empty())
        return {};
    const QImage view(pcx.pixels.data(), pcx.width, pcx.height,
                      static_cast<qsizetype>(pcx.width) * 4, QImage::Format_RGBA8888);
    return Still(view);
}

} // namespace

TilePicture DecodeTilePicture(const Bytes& bytes) {
    // Process-wide in Qt: every reader obeys it.
    QImageReader::setAllocationLimit(kPictureAllocationLimitMiB);
    const ImageFormat format = SniffImageFormat(bytes.data(), bytes.size());
    switch (format) {
    case ImageFormat::Unknown:
        return {};
    case ImageFormat::Pcx:
        return DecodePcxPicture(bytes);
    default:
        return DecodeWithQt(bytes, format);
    }
}

} // namespace kesmora::sandbox
