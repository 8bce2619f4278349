/*
 * Wraps one picture held in memory in a QIcon through its own icon engine. Every request for a
 * size goes through actualSize, which both pixmap and paint use, so the picture is never enlarged.
 * The engine keeps only that one image, not a set of sizes.
 */
#include "app/desk/image_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace kesmora {
namespace {

class ImageIconEngine final : public QIconEngine {
public:
    explicit ImageIconEngine(QImage image) : image_(std::move(image)) {}

    // A 64x64 image asked for at 22x22 gives 22x22. A 40x20 image asked for at 32x32 gives 32x16.
    // A 64x64 image asked for at 128x128 stays 64x64.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSize own = image_.size();
        if (own.width() <= size.width() && own.height() <= size.height())
            return own;
        return own.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize actual = actualSize(size, mode, state);
        if (actual == image_.size())
            return QPixmap::fromImage(image_);
        return QPixmap::fromImage(
            image_.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPixmap drawn = pixmap(rect.size(), mode, state);
        QRect target(QPoint(), drawn.size());
        // The drawn pixmap can be smaller than rect in one or both directions, so it is centred in
        // rect rather than stretched to fill it.
        target.moveCenter(rect.center());
        painter->drawPixmap(target, drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {image_.size()}; }
    bool isNull() override { return image_.isNull(); }
    QIconEngine* clone() const override { return new ImageIconEngine(image_); }

private:
    const QImage image_;
};

} // namespace

QIcon ImageIcon(const QImage& image) {
    if (image.isNull())
        return QIcon();
    return QIcon(new ImageIconEngine(image));
}

} // namespace kesmora
