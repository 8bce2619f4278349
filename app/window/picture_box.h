// A picture box of the main window: shows image-file bytes at their natural size from
// the top-left corner, clipped, on the button-face colour, and reports a press of the
// left mouse button. A window fitted to a small screen shrinks the box and the picture
// with it (setScale).
#pragma once

#include "common/text.h"
#include "sandbox/sandbox.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QBuffer;
class QMovie;

namespace kesmora {

class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    // Replaces the picture with the one in `bytes`, whose format is told by its first
    // bytes (JPEG, BMP, icon, cursor, GIF, PCX, PNG). Empty bytes, fewer than eight,
    // an unknown format, data that does not decode as its format, or a picture over the
    // allocation limit leave the box without a picture: only its background shows.
    // A GIF plays its animation. Icons and cursors show their first image.
    void setPicture(const Bytes& bytes);

    // Replaces the picture with frames decoded elsewhere (the content sandbox), each
    // at most what the box shows: the box keeps those pixels and nothing else. No
    // frames leave only the background. Several frames play as their GIF did: each for
    // its delay (at least 10 ms), `loopCount` more runs after the first (-1: for ever),
    // then the last frame stays.
    void setTilePicture(const TilePicture& picture);

    bool hasPicture() const;
    // Natural size of the picture (of the current frame for an animation); empty when
    // there is none.
    QSize pictureSize() const;
    bool isAnimated() const;

    // Draws the picture scaled by `scale` (1: natural size), from its own pixels onto
    // the screen's: on a high-density screen a shrunk tile keeps the detail the picture
    // has instead of being shrunk to logical pixels and blown up again.
    void setScale(double scale);
    double scale() const { return scale_; }

signals:
    // The left mouse button went down over the box.
    void leftButtonPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void clearPicture();
    bool startMovie(const Bytes& bytes);
    void nextFrame();

    QImage still_;
    // The movie reads its frames from the buffer, so the buffer is declared first and
    // outlives it.
    std::unique_ptr<QBuffer> movieData_;
    std::unique_ptr<QMovie> movie_;
    // Frames from setTilePicture, the one shown, and the runs still to play.
    std::vector<QImage> frames_;
    std::vector<int> delays_;
    std::size_t frame_ = 0;
    int loopsLeft_ = 0;
    double scale_ = 1.0;
    QTimer frameTimer_;
};

} // namespace kesmora
