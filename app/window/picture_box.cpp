/*
 * Decodes picture bytes into what a PictureBox draws: a still QImage, a QMovie playing a GIF from
 * its own buffer, or frames handed in already decoded and stepped by a single-shot timer. Each
 * setter clears all three first, so only one source is held at a time. Before Qt decodes, the size
 * announced in the header is checked against kMaxPicturePixels and Qt's process-wide allocation
 * limit is set. PCX goes through the program's own decoder.
 */
#include "app/window/picture_box.h"

#include "picture/image_format.h"
#include "picture/pcx_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>

#include <algorithm>

namespace kesmora {

namespace {

QByteArray ToByteArray(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// A size the reader announces from the header is checked before decoding; a reader
// that cannot tell is held by Qt's own allocation limit while it decodes.
bool WithinLimit(const QSize& size) {
    if (!size.isValid()) {
        return true;
    }
    // Widened before multiplying so that a large header cannot overflow int: 100000 by 100000
    // gives 10^10 pixels.
    const auto pixels = static_cast<unsigned long long>(size.width()) *
                        static_cast<unsigned long long>(size.height());
    return pixels <= kMaxPicturePixels;
}

void ApplyAllocationLimit() {
    // Process-wide in Qt; every reader of the program, QMovie's included, obeys it.
    if (QImageReader::allocationLimit() != kPictureAllocationLimitMiB) {
        QImageReader::setAllocationLimit(kPictureAllocationLimitMiB);
    }
}

QImage DecodeWithQt(const Bytes& bytes, ImageFormat format) {
    QByteArray array = ToByteArray(bytes);
    QBuffer buffer(&array);
    buffer.open(QIODevice::ReadOnly);
    // The reader decodes only as the sniffed format, never as whatever the content claims to be.
    QImageReader reader(&buffer, QtFormatName(format));
    reader.setDecideFormatFromContent(false);
    if (!WithinLimit(reader.size())) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

QImage DecodePcxImage(const Bytes& bytes) {
    const RgbaPicture picture = DecodePcx(bytes.data(), bytes.size());
    if (picture.empty()) {
        return {};
    }
    // This QImage wraps the decoder's pixels without copying them, with a stride of width times 4.
    // copy() gives the image its own data before the picture is destroyed at return.
    const QImage view(picture.pixels.data(), picture.width, picture.height,
                      static_cast<qsizetype>(picture.width) * 4, QImage::Format_RGBA8888);
    return view.copy();
}

QImage FrameImage(const TileFrame& frame) {
    const QImage view(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width,
                      frame.height, static_cast<qsizetype>(frame.width) * 4, QImage::Format_ARGB32);
    return view.copy();
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setCursor(Qt::PointingHandCursor);
    // Single-shot, because nextFrame restarts the timer with each frame's own delay.
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &PictureBox::nextFrame);
}

void PictureBox::setTilePicture(const TilePicture& picture) {
    clearPicture();
    for (const TileFrame& frame : picture.frames) {
        frames_.push_back(FrameImage(frame));
        // A GIF delay of 0 ms plays at 10 ms.
        delays_.push_back(std::max(frame.delayMs, 10));
    }
    loopsLeft_ = picture.loopCount;
    // A single frame needs no timer and stays shown.
    if (frames_.size() > 1)
        frameTimer_.start(delays_.front());
    update();
}

// Example: with 3 frames and loopCount 1, it shows 0, 1, 2, then loopsLeft goes to 0 and it shows
// 0, 1, 2 again. It then returns without restarting the timer, so frame 2 stays. A negative count
// is never decremented and loops for ever.
void PictureBox::nextFrame() {
    if (frame_ + 1 < frames_.size()) {
        ++frame_;
    } else if (loopsLeft_ != 0) {
        if (loopsLeft_ > 0)
            --loopsLeft_;
        frame_ = 0;
    } else {
        return;
    }
    frameTimer_.start(delays_[frame_]);
    update();
}

PictureBox::~PictureBox() = default;

void PictureBox::setPicture(const Bytes& bytes) {
    clearPicture();
    // Set before any reader exists, including the QMovie in startMovie.
    ApplyAllocationLimit();
    const ImageFormat format = SniffImageFormat(bytes.data(), bytes.size());
    switch (format) {
    case ImageFormat::Unknown:
        break;
    case ImageFormat::Gif:
        // A failed start leaves the box empty, since clearPicture already ran.
        startMovie(bytes);
        break;
    case ImageFormat::Pcx:
        still_ = DecodePcxImage(bytes);
        break;
    default:
        still_ = DecodeWithQt(bytes, format);
        break;
    }
    update();
}

bool PictureBox::startMovie(const Bytes& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(ToByteArray(bytes));
    buffer->open(QIODevice::ReadOnly);
    {
        QImageReader probe(buffer.get(), QtFormatName(ImageFormat::Gif));
        probe.setDecideFormatFromContent(false);
        if (!WithinLimit(probe.size())) {
            return false;
        }
    }
    buffer->seek(0);
    auto movie = std::make_unique<QMovie>(buffer.get(), QtFormatName(ImageFormat::Gif));
    // Decoding frame 0 here rejects broken data up front. On failure the local movie is destroyed
    // before its buffer.
    if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentImage().isNull()) {
        return false;
    }
    connect(movie.get(), &QMovie::frameChanged, this, [this] { update(); });
    movieData_ = std::move(buffer);
    movie_ = std::move(movie);
    movie_->start();
    return true;
}

void PictureBox::clearPicture() {
    // The movie goes before the buffer it reads from.
    movie_.reset();
    movieData_.reset();
    still_ = QImage();
    frameTimer_.stop();
    frames_.clear();
    delays_.clear();
    frame_ = 0;
}

bool PictureBox::hasPicture() const {
    return movie_ != nullptr || !still_.isNull() || !frames_.empty();
}

QSize PictureBox::pictureSize() const {
    if (movie_ != nullptr) {
        return movie_->currentImage().size();
    }
    if (!frames_.empty())
        return frames_[frame_].size();
    return still_.size();
}

bool PictureBox::isAnimated() const {
    // QMovie reports 0 frames when the count is unknown, and that counts as animated.
    return (movie_ != nullptr && movie_->frameCount() != 1) || frames_.size() > 1;
}

void PictureBox::setScale(double scale) {
    // Zero or negative scales are ignored; an unchanged scale skips the repaint.
    if (scale <= 0.0 || scale == scale_)
        return;
    scale_ = scale;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (scale_ != 1.0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(scale_, scale_);
    }
    // When more than one source could be set, frames win over the movie, and the movie wins over
    // the still.
    if (!frames_.empty()) {
        painter.drawImage(0, 0, frames_[frame_]);
    } else if (movie_ != nullptr) {
        painter.drawImage(0, 0, movie_->currentImage());
    } else if (!still_.isNull()) {
        painter.drawImage(0, 0, still_);
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button is consumed and reported; other buttons go to QWidget's handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    emit leftButtonPressed();
}

} // namespace kesmora
