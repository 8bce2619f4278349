/*
 * Checks the picture widget: bytes of several formats decode to their natural size and are drawn
 * from the top-left corner unscaled and clipped, while undecodable, truncated or oversized input
 * leaves no picture and only the button background. Animated GIFs and TilePicture frames play, a
 * TilePicture honouring its loop count, and setScale shrinks drawing while keeping device pixels
 * exact at scale 2. Each left press emits leftButtonPressed. Rendered grabs the widget for pixel
 * comparisons, and the support helpers build the PNG, GIF and PCX bytes and run the external
 * converter.
 */
#include "app/window/picture_box.h"
#include "tests/app/test_application.h"
#include "tests/picture/picture_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <string>

namespace kesmora {
namespace {

// Registered as a gtest environment so a Qt application exists before any widget is made; only its
// construction matters, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kApplication =
    test::AddTestApplication("picture_box_test");

using test::EncodePlanarPcx;
using test::MakeGreyPng;
using test::MakeOnePixelGif;
using test::RunConvert;

Bytes ToBytes(const QByteArray& a) {
    return Bytes(a.constData(), std::size_t(a.size()));
}

// A picture whose every pixel differs from its neighbours, so that any scaling, centring
// or offset shows in a pixel comparison.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each channel wraps at 256 through the mask, so for example x = 60 gives red 300 &
            // 0xFF = 44.
            image.setPixel(x, y, qRgb((x * 5) & 0xFF, (y * 9) & 0xFF, (x * y) & 0xFF));
        }
    }
    return image;
}

QByteArray Saved(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The check sits in the helper so a format that cannot be encoded is reported by name instead
    // of failing later as an empty picture.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QByteArray AsCursor(QByteArray icon) {
    // Byte 2 of an ICO header is the resource type, 1 for an icon and 2 for a cursor; the rest of
    // the icon stays as saved.
    icon[2] = 2; // resource type: cursor
    return icon;
}

QByteArray AnimatedGif() {
    // Three 30x12 frames, red, lime and blue, five hundredths of a second each, with loop 0
    // meaning play forever, which AnimatedGifPlays relies on.
    return RunConvert({QStringLiteral("-delay"), QStringLiteral("5"), QStringLiteral("-size"),
                       QStringLiteral("30x12"), QStringLiteral("xc:red"), QStringLiteral("xc:lime"),
                       QStringLiteral("xc:blue"), QStringLiteral("-loop"), QStringLiteral("0"),
                       QStringLiteral("gif:-")});
}

QImage Rendered(PictureBox& box) {
    // Converted to RGB32 so comparisons against Pattern images compare the same pixel format.
    return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct FormatCase {
    const char* name;
    QByteArray bytes;
    QSize size;
};

TEST(PictureBoxTest, ShowsEachFormatAtItsNaturalSize) {
    const QImage pattern = Pattern(50, 20);
    const FormatCase cases[] = {
        {"png", Saved(pattern, "png"), {50, 20}},
        {"png made by hand", MakeGreyPng(20, 10, 10), {20, 10}},
        {"jpeg", Saved(pattern, "jpeg"), {50, 20}},
        {"bmp", Saved(pattern, "bmp"), {50, 20}},
        {"icon", Saved(Pattern(32, 32), "ico"), {32, 32}},
        {"cursor", AsCursor(Saved(Pattern(32, 32), "ico")), {32, 32}},
        {"gif, one pixel", MakeOnePixelGif(1, 1), {1, 1}},
        {"gif, animated", AnimatedGif(), {30, 12}},
        {"pcx",
         EncodePlanarPcx(37, 9, 4, 1, std::vector<int>(37 * 9, 3), QByteArray(48, '\x40')),
         {37, 9}},
    };
    PictureBox box;
    // Smaller than the largest picture, so the reported size must be the picture's, not the
    // widget's.
    box.resize(345, 100);
    for (const FormatCase& c : cases) {
        box.setPicture(ToBytes(c.bytes));
        EXPECT_TRUE(box.hasPicture()) << c.name;
        EXPECT_EQ(box.pictureSize(), c.size) << c.name;
    }
}

TEST(PictureBoxTest, DrawsFromTheTopLeftCornerUnscaledAndClipped) {
    PictureBox box;
    box.resize(345, 100);
    // The background drawn around and instead of a picture is the palette's Button colour.
    const QColor background = box.palette().color(QPalette::Button);

    const QImage large = Pattern(400, 120);
    box.setPicture(ToBytes(Saved(large, "png")));
    // A 400x120 picture in a 345x100 box shows exactly its top-left 345x100 pixels.
    EXPECT_EQ(Rendered(box), large.copy(0, 0, 345, 100)) << "larger than the box: cut off";

    const QImage small = Pattern(50, 20);
    box.setPicture(ToBytes(Saved(small, "png")));
    const QImage shown = Rendered(box);
    EXPECT_EQ(shown.copy(0, 0, 50, 20), small) << "smaller than the box: at its corner";
    EXPECT_EQ(shown.pixelColor(50, 0), background) << "right of the picture";
    EXPECT_EQ(shown.pixelColor(0, 20), background) << "below the picture";
    EXPECT_EQ(shown.pixelColor(344, 99), background) << "far corner";
}

bool OnlyBackground(PictureBox& box) {
    const QImage shown = Rendered(box);
    const QRgb background = box.palette().color(QPalette::Button).rgb();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != background) {
                return false;
            }
        }
    }
    return true;
}

TEST(PictureBoxTest, BytesThatAreNoPictureLeaveTheBackground) {
    const QByteArray png = Saved(Pattern(50, 20), "png");
    const QByteArray jpeg = Saved(Pattern(50, 20), "jpeg");
    const QByteArray garbage(300, '\x5A');
    // A one-pixel PCX whose header bytes 8 to 11 are overwritten below: these hold the 16-bit
    // maximum x and y, so 0xFFFF in both gives 65535 - 0 + 1 = 65536 pixels each way.
    const QByteArray bigPcx = EncodePlanarPcx(1, 1, 1, 1, {0}, QByteArray(48, '\0'));
    QByteArray hugePcx = bigPcx;
    hugePcx[8] = hugePcx[9] = hugePcx[10] = hugePcx[11] = '\xFF';
    const FormatCase cases[] = {
        {"empty", {}, {}},
        {"seven bytes of a png", png.left(7), {}},
        {"unknown format", QByteArray("<html><body>Not Found</body></html>"), {}},
        {"png signature, then garbage", png.left(8) + garbage, {}},
        {"bmp signature, then garbage", "BM" + garbage, {}},
        {"gif signature, then garbage", "GIF89a" + garbage, {}},
        {"icon signature, then garbage", QByteArray("\0\0\1\0", 4) + garbage, {}},
        {"jpeg calling itself png", png.left(8) + jpeg, {}},
        {"png calling itself bmp", "BM" + png.mid(2), {}},
        {"png cut in half", png.left(png.size() / 2), {}},
        {"png claiming 100000 x 100000", MakeGreyPng(100000, 100000, 1), {}},
        {"png of 5000 x 5000 in 3 KB",
         RunConvert({QStringLiteral("-size"), QStringLiteral("5000x5000"),
                     QStringLiteral("xc:black"), QStringLiteral("png:-")}),
         {}},
        {"gif claiming 65535 x 65535", MakeOnePixelGif(65535, 65535), {}},
        {"pcx claiming 65536 x 65536", hugePcx, {}},
    };
    PictureBox box;
    box.resize(345, 100);
    for (const FormatCase& c : cases) {
        // A valid picture is set first, so each case must also clear what was shown before.
        box.setPicture(ToBytes(png));
        ASSERT_TRUE(box.hasPicture());
        box.setPicture(ToBytes(c.bytes));
        EXPECT_FALSE(box.hasPicture()) << c.name;
        EXPECT_TRUE(box.pictureSize().isEmpty()) << c.name;
        EXPECT_TRUE(OnlyBackground(box)) << c.name;
    }
}

TEST(PictureBoxTest, AnimatedGifPlays) {
    PictureBox box;
    box.resize(345, 100);
    box.setPicture(ToBytes(AnimatedGif()));
    ASSERT_TRUE(box.isAnimated());
    // The colours shown, each change once: three frames, then the loop starts again.
    QList<QRgb> shown;
    // Up to 250 samples 20 ms apart, about five seconds, stopping once four changes of colour have
    // been seen.
    for (int i = 0; i < 250 && shown.size() < 4; ++i) {
        const QRgb now = Rendered(box).pixel(0, 0);
        if (shown.isEmpty() || shown.last() != now) {
            shown.append(now);
        }
        QTest::qWait(20);
    }
    ASSERT_EQ(shown.size(), 4) << "three frames and the first again";
    EXPECT_EQ(QSet<QRgb>(shown.begin(), shown.end()).size(), 3) << "red, lime and blue";
    EXPECT_EQ(shown[3], shown[0]) << "the animation loops";

    // Setting a still picture after an animated one must stop the animation.
    box.setPicture(ToBytes(MakeOnePixelGif(1, 1)));
    EXPECT_FALSE(box.isAnimated()) << "a single frame";
}

TileFrame SolidFrame(int width, int height, QRgb colour, int delayMs) {
    TileFrame frame;
    frame.width = width;
    frame.height = height;
    frame.delayMs = delayMs;
    // The product is taken in size_t so large frame sizes do not overflow int.
    frame.pixels.assign(std::size_t(width) * std::size_t(height), colour);
    return frame;
}

// Frames decoded elsewhere: drawn from the corner, played for their delays, and after
// the stated number of runs the last frame stays.
TEST(PictureBoxTest, TileFramesShowAndPlayTheirRuns) {
    PictureBox box;
    box.resize(345, 100);
    // Read before any picture is set, so it is the plain background colour.
    const QRgb background = Rendered(box).pixel(344, 99);
    TilePicture still;
    still.frames.push_back(SolidFrame(40, 30, qRgb(200, 10, 10), 0));
    box.setTilePicture(still);
    EXPECT_TRUE(box.hasPicture());
    EXPECT_FALSE(box.isAnimated());
    EXPECT_EQ(box.pictureSize(), QSize(40, 30));
    EXPECT_EQ(Rendered(box).pixel(39, 29), qRgb(200, 10, 10));
    // The first pixel past the 40x30 frame is background again.
    EXPECT_EQ(Rendered(box).pixel(40, 30), background);

    TilePicture twice; // one loop after the first run
    // loopCount 1 means one further run after the first: with 30 ms frames sampled every 10 ms for
    // about a second, six changes are seen and the blue frame stays.
    twice.loopCount = 1;
    for (QRgb colour : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)})
        twice.frames.push_back(SolidFrame(20, 20, colour, 30));
    box.setTilePicture(twice);
    ASSERT_TRUE(box.isAnimated());
    QList<QRgb> shown;
    for (int i = 0; i < 100; ++i) {
        const QRgb now = Rendered(box).pixel(0, 0);
        if (shown.isEmpty() || shown.last() != now)
            shown.append(now);
        QTest::qWait(10);
    }
    const QList<QRgb> expected = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                  qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    EXPECT_EQ(shown, expected) << "two runs, then the last frame stays";

    // An empty TilePicture removes the picture and leaves only background.
    box.setTilePicture(TilePicture());
    EXPECT_FALSE(box.hasPicture());
    EXPECT_EQ(Rendered(box).pixel(0, 0), background);
}

// A tile shrunk to fit a small screen draws its picture shrunk with it; on a screen of
// scale 2 a tile at half size maps the picture pixel for pixel onto the screen's pixels
// (one-pixel stripes survive), where a picture first shrunk to logical pixels and
// blown up again would lose every second stripe.
TEST(PictureBoxTest, AShrunkTileIsDrawnFromThePicturesOwnPixels) {
    QImage stripes(345, 100, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    PictureBox box;
    // Half of 345x100, rounded up to 173 across.
    box.resize(173, 50);
    const QRgb background = Rendered(box).pixel(172, 49);
    // Scale is set before the picture, so the picture is drawn at half size into the box.
    box.setScale(0.5);
    box.setPicture(ToBytes(Saved(stripes, "png")));

    // Rendered into an image of twice the box's size at pixel ratio 2; matching the stripes'
    // 345x100 means each picture pixel landed on one image pixel.
    QImage dense(box.size() * 2, QImage::Format_RGB32);
    dense.setDevicePixelRatio(2);
    box.render(&dense);
    // The ratio is reset so copy works in image pixels, not logical ones.
    dense.setDevicePixelRatio(1);
    EXPECT_EQ(dense.copy(0, 0, 345, 100), stripes) << "at scale 2";

    TilePicture solid;
    solid.frames.push_back(SolidFrame(40, 30, qRgb(200, 10, 10), 0));
    box.setTilePicture(solid);
    const QImage shown = Rendered(box);
    // At scale 0.5 the 40x30 frame covers 20x15 logical pixels: (19, 14) is its last pixel and
    // (21, 16) lies outside.
    EXPECT_EQ(shown.pixel(19, 14), qRgb(200, 10, 10)) << "at scale 1, halved";
    EXPECT_EQ(shown.pixel(21, 16), background) << "at scale 1, halved";
}

TEST(PictureBoxTest, ReportsEachLeftButtonPress) {
    PictureBox box;
    box.resize(345, 100);
    // The pointing-hand cursor is set even with no picture.
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy pressed(&box, &PictureBox::leftButtonPressed);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
    // Emitted on the press itself, before any release.
    EXPECT_EQ(pressed.count(), 1) << "on the press, before any release";
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseClick(&box, Qt::MiddleButton, {}, QPoint(10, 10));
    EXPECT_EQ(pressed.count(), 1) << "release and other buttons";
    // No picture was ever set, and a left click far from the corner still counts.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(300, 90));
    EXPECT_EQ(pressed.count(), 2) << "a second click, also without a picture";
}

} // namespace
} // namespace kesmora
