/*
 * Checks the audiogram picture in three stages: the layout's numbers, the pure functions for bar
 * height, time text and progress, and then pixels of drawn frames. For the pixels, the helpers
 * below work out the background and glow independently, blend the expected element over them and
 * compare. The layout measures y from the bottom edge while images count from the top, so an
 * element at y with height h starts at image row height - y - h. Text is checked only by counting
 * bright pixels in a region, which doesn't tie the tests to exact glyph shapes.
 */
#include <gtest/gtest.h>

#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/video_frame.h"
#include "audio_output_test_support.h"

namespace {

using Shape = AudiogramAspectRatio;

// Components run from 0 to 1 and are scaled to 255 only when compared with a pixel.
struct Rgb {
    double r, g, b;
};

// Lays one colour over an opaque one: alpha 0 leaves the lower colour, 1 replaces it.
Rgb blend(Rgb under, Rgb over, double alpha) {
    return {under.r * (1 - alpha) + over.r * alpha, under.g * (1 - alpha) + over.g * alpha,
            under.b * (1 - alpha) + over.b * alpha};
}

// The expected picture beneath the elements: the background gradient with the glow, at a pixel's centre.
Rgb base(int x, int y, double width, double height) {
    const double t = (y + 0.5) / height;
    Rgb colour{(0.06 + (0.04 - 0.06) * t), (0.09 + (0.06 - 0.09) * t), (0.16 + (0.12 - 0.16) * t)};
    // The glow's centre is 48 % of the height above the bottom edge, at 374.4 from the top for 720
    // rows.
    const double r = std::hypot(x + 0.5 - 0.5 * width, y + 0.5 - (height - 0.48 * height));
    const double outer = 0.55 * std::min(width, height);
    // The glow is a ring: nothing within 20 pixels of the centre, strongest at that edge with
    // alpha 0.18, and fading to 0 at 0.55 of the shorter side, which is 396 for 720.
    if (r >= 20 && r <= outer) colour = blend(colour, {0.16, 0.38, 0.88}, 0.18 * (1 - (r - 20) / (outer - 20)));
    return colour;
}

void expectPixel(const QImage& image, int x, int y, Rgb expected, const char* what) {
    const QColor actual = image.pixelColor(x, y);
    // Three steps out of 255 absorb rounding in the drawing and in the blending here.
    EXPECT_NEAR(actual.red(), expected.r * 255, 3) << what << " at " << x << "," << y;
    EXPECT_NEAR(actual.green(), expected.g * 255, 3) << what << " at " << x << "," << y;
    EXPECT_NEAR(actual.blue(), expected.b * 255, 3) << what << " at " << x << "," << y;
}

// Pixels in the rectangle (top-left origin) that stand out from the picture beneath by more than a margin.
int brightPixels(const QImage& image, QRect area, int margin = 60) {
    int count = 0;
    // QRect's bottom and right are the last row and column inside it, hence the inclusive loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const Rgb under = base(x, y, image.width(), image.height());
            const QColor c = image.pixelColor(x, y);
            // Sums the three channels, so the margin of 60 is an average of 20 for each. Pixels
            // darker than the background never count.
            if (c.red() + c.green() + c.blue() - 255 * (under.r + under.g + under.b) > margin) ++count;
        }
    return count;
}

QImage frameImage(Shape shape, const AudiogramFrame& frame) {
    // Fonts need a running GUI application, so it must exist before anything is drawn.
    ensureGuiApplication();
    const QSize size = AudiogramAspectRatioInfo::dimensions(shape);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Magenta appears nowhere in the design, so a pixel the drawing skips can be recognised.
    image.fill(Qt::magenta);
    AudiogramFrame f = frame;
    // Overrides the frame's own shape, so that the layout always matches the image size chosen
    // above.
    f.aspectRatio = shape;
    AudiogramGenerator::drawAudiogramFrame(image, f);
    return image;
}

// The colour runs from left to right by i / n and never quite reaches the end: the last of 40 bars
// is at 0.975.
Rgb barColour(int i, int n) {
    const double f = double(i) / n;
    return {0.16 + 0.06 * f, 0.45 + 0.30 * f, 0.95 + 0.05 * f};
}

TEST(AudiogramLayout, PlacesEveryElementForEachShape) {
    struct Case {
        Shape shape;
        QRectF pill, label, title, card, caption;
        double firstBar, lastBar, barCentre;
        QRectF track;
        QPointF time;
    };
    // All y values count from the bottom. The landscape title box at 606 with height 35 thus
    // covers image rows 79 to 113, since 720 - 606 - 35 = 79. The bars stand 15 pixels apart in
    // the wide and square shapes, 343 + 39 * 15 = 928, and 14 apart in portrait, 167 + 27 * 14 =
    // 545.
    const Case cases[] = {
        {Shape::landscape16x9, {520, 656, 240, 32}, {520, 662, 240, 20}, {40, 606, 1200, 35},
         {70, 274.8, 1140, 230.4}, {94, 298.8, 1092, 182.4}, 343, 928, 158.4, {60, 45, 1160, 4}, {1100, 21}},
        {Shape::portrait9x16, {240, 1150, 240, 32}, {240, 1156, 240, 20}, {40, 1100, 640, 35},
         {48, 540, 624, 320}, {72, 564, 576, 272}, 167, 545, 280, {60, 110, 600, 4}, {540, 86}},
        {Shape::square1x1, {240, 656, 240, 32}, {240, 662, 240, 20}, {40, 606, 640, 35},
         {70, 274.8, 580, 230.4}, {94, 298.8, 532, 182.4}, 63, 648, 158.4, {60, 45, 600, 4}, {540, 21}},
    };
    // Allows for rounding in positions such as 274.8, which binary fractions cannot hold exactly.
    const auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 &&
               std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
    };
    for (const Case& c : cases) {
        const QSize size = AudiogramAspectRatioInfo::dimensions(c.shape);
        const AudiogramLayout l = AudiogramLayout::of(c.shape, size.width(), size.height());
        const auto name = AudiogramAspectRatioInfo::rawValue(c.shape).toStdString();
        EXPECT_TRUE(near(l.pill, c.pill)) << name;
        EXPECT_TRUE(near(l.labelBox, c.label)) << name;
        EXPECT_TRUE(near(l.titleBox, c.title)) << name;
        EXPECT_TRUE(near(l.card, c.card)) << name;
        EXPECT_TRUE(near(l.captionBox, c.caption)) << name;
        EXPECT_DOUBLE_EQ(l.barX(0), c.firstBar) << name;
        EXPECT_DOUBLE_EQ(l.barX(l.barCount - 1), c.lastBar) << name;
        EXPECT_DOUBLE_EQ(l.barCentre, c.barCentre) << name;
        EXPECT_TRUE(near(l.track, c.track)) << name;
        EXPECT_EQ(l.timeOrigin, c.time) << name;
    }
}

TEST(AudiogramFrame, BarHeightsFollowTheLoudnessWithinTheirLimits) {
    const AudiogramLayout wide = AudiogramLayout::of(Shape::landscape16x9, 1280, 720);
    const AudiogramLayout tall = AudiogramLayout::of(Shape::portrait9x16, 720, 1280);
    const auto heights = [](const AudiogramLayout& l, double rms, double t) {
        std::vector<double> h;
        for (int i = 0; i < l.barCount; ++i) h.push_back(AudiogramGenerator::barHeight(l, i, rms, t));
        return h;
    };
    // Without sound each bar stays at the least height of 8, so the row never vanishes.
    for (double h : heights(wide, 0, 1.3)) EXPECT_EQ(h, 8);
    // Heights also depend on the time, so the limits are tried at several moments.
    for (double t : {0.0, 0.5, 2.7}) {
        // The outermost bar stays at its least height even for a loudness far beyond full scale.
        EXPECT_EQ(AudiogramGenerator::barHeight(wide, 0, 10, t), 8);
        const auto quiet = heights(wide, 0.05, t);
        EXPECT_LE(*std::max_element(quiet.begin(), quiet.end()), 21);
        EXPECT_GT(quiet[20], 8);
        const auto loud = heights(wide, 10, t);
        EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 90);
        // Bar 20 is in the middle of the 40 and reaches the cap: 90 here, while the tallest
        // portrait bars reach 120.
        EXPECT_EQ(loud[20], 90);
        const auto loudTall = heights(tall, 10, t);
        EXPECT_EQ(*std::max_element(loudTall.begin(), loudTall.end()), 120);
    }
}

TEST(AudiogramFrame, TimeTextAndProgress) {
    // Seconds are cut, not rounded: 83.9 reads 01:23. Minutes run past 59 without hours, so 6000 s
    // is 100:00. The fraction stays between 0 and 1, and a total of 0 or a time that is not a
    // number gives 0.
    const struct {
        double now, total;
        const char* text;
        double fraction;
    } cases[] = {
        {0, 83.9, "00:00 / 01:23", 0},
        {0, 6000, "00:00 / 100:00", 0},
        {61.97, 125, "01:01 / 02:05", 61.97 / 125},
        {3, 0, "00:03 / 00:00", 0},
        {12, 10, "00:12 / 00:10", 1},
        {-1, 10, "00:-1 / 00:10", 0},
        {std::numeric_limits<double>::quiet_NaN(), 10, "00:00 / 00:10", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudiogramGenerator::timeText(c.now, c.total), QString(c.text)) << c.now << " " << c.total;
        EXPECT_DOUBLE_EQ(AudiogramGenerator::progressFraction(c.now, c.total), c.fraction) << c.now;
    }
}

TEST(AudiogramFrame, LandscapePixelsSitWhereTheLayoutPutsThem) {
    AudiogramFrame frame;
    frame.currentTime = 5;
    frame.totalDuration = 10;
    frame.title = "Hello";
    frame.caption = "A caption";
    const QImage quiet = frameImage(Shape::landscape16x9, frame);
    const auto at = [&](int x, int y) { return base(x, y, 1280, 720); };

    expectPixel(quiet, 0, 0, at(0, 0), "top background");
    expectPixel(quiet, 1279, 719, at(1279, 719), "bottom background");
    // Written out from the gradient alone: the pixel is about half a pixel from the glow's centre,
    // inside the 20-pixel hole.
    const Rgb plain = {0.06 + (0.04 - 0.06) * 374.5 / 720, 0.09 + (0.06 - 0.09) * 374.5 / 720,
                       0.16 + (0.12 - 0.16) * 374.5 / 720};
    expectPixel(quiet, 640, 374, blend(plain, {0.1, 0.1, 0.1}, 0.35), "card over the glow's empty centre");
    expectPixel(quiet, 640, 600, at(640, 600), "glow");
    expectPixel(quiet, 525, 48, blend(at(525, 48), {1, 1, 1}, 0.08), "pill");
    expectPixel(quiet, 80, 300, blend(at(80, 300), {0.1, 0.1, 0.1}, 0.35), "card");
    expectPixel(quiet, 640, 228, blend(at(640, 228), {0.1, 0.1, 0.1}, 0.35), "card over the glow");
    // At 5 of 10 seconds the fill ends halfway along the track, at 60 + 1160 / 2 = 640. Column 300
    // is before that and 1000 after it. The track is 4 rows high from row 671.
    expectPixel(quiet, 300, 673, {0.22, 0.65, 0.98}, "filled track");
    expectPixel(quiet, 1000, 673, blend(at(1000, 673), {1, 1, 1}, 0.15), "empty track");
    expectPixel(quiet, 30, 673, at(30, 673), "left of the track");
    // Row 561 is the bars' centre, 720 - 158.4, and 4 pixels in is inside a bar. The background is
    // taken at column 0, outside the glow; a bar lets only 8 % through, so the glow behind it
    // stays within the tolerance.
    for (int i : {0, 20, 39}) expectPixel(quiet, 343 + 15 * i + 4, 561, blend(at(0, 561), barColour(i, 40), 0.92), "bar");
    // A bar of 8 reaches only 4 rows above 561.6, so row 552 shows the background.
    expectPixel(quiet, 647, 552, at(647, 552), "above a least bar");

    EXPECT_GT(brightPixels(quiet, QRect(QPoint(40, 79), QPoint(1239, 113))), 50) << "title";
    // The gap between the title box, which ends at row 113, and the card, which starts near 215.
    EXPECT_EQ(brightPixels(quiet, QRect(QPoint(40, 118), QPoint(1239, 210))), 0) << "below the title";
    EXPECT_GT(brightPixels(quiet, QRect(QPoint(94, 239), QPoint(1185, 270))), 50) << "caption";
    EXPECT_GT(brightPixels(quiet, QRect(QPoint(1100, 684), QPoint(1200, 699)), 40), 20) << "time";
    // The time starts at column 1100 with its baseline 21 above the bottom, at row 699, so the
    // areas to its left and below must stay empty.
    EXPECT_EQ(brightPixels(quiet, QRect(QPoint(1040, 684), QPoint(1098, 719)), 40), 0) << "left of the time";
    EXPECT_EQ(brightPixels(quiet, QRect(QPoint(1100, 701), QPoint(1279, 719)), 40), 0) << "below the time";

    frame.rms = 1;
    const QImage loud = frameImage(Shape::landscape16x9, frame);
    // Row 522 is covered only if the bar is about 80 tall or more; the cap of 90 ends near row
    // 517, below row 510.
    expectPixel(loud, 647, 522, blend(at(647, 522), barColour(20, 40), 0.92), "tall bar");
    expectPixel(loud, 647, 510, at(647, 510), "above the tallest bar");
    expectPixel(loud, 347, 552, at(347, 552), "first bar stays least");
}

TEST(AudiogramFrame, PortraitAndSquareUseTheirOwnColumns) {
    AudiogramFrame frame;
    frame.currentTime = 10;
    // Now equals the total, so the fill must reach the far end of the track.
    frame.totalDuration = 10;
    const QImage tall = frameImage(Shape::portrait9x16, frame);
    const auto below = [](const QImage& image, int x, int y) { return base(x, y, image.width(), image.height()); };
    expectPixel(tall, 245, 114, blend(below(tall, 245, 114), {1, 1, 1}, 0.08), "portrait pill");
    expectPixel(tall, 600, 1168, {0.22, 0.65, 0.98}, "portrait track full");
    // Row 1000 is 1280 - 280, the portrait bars' centre, where even a bar of the least height
    // shows.
    expectPixel(tall, 167 + 4, 1000, blend(below(tall, 171, 1000), barColour(0, 28), 0.92), "portrait first bar");
    expectPixel(tall, 60, 600, blend(below(tall, 60, 600), {0.1, 0.1, 0.1}, 0.35), "portrait card");

    const QImage square = frameImage(Shape::square1x1, frame);
    expectPixel(square, 245, 48, blend(below(square, 245, 48), {1, 1, 1}, 0.08), "square pill");
    expectPixel(square, 640, 673, {0.22, 0.65, 0.98}, "square track full");
    expectPixel(square, 648 + 4, 561, blend(below(square, 652, 561), barColour(39, 40), 0.92), "square last bar");
}

TEST(AudiogramFrame, EveryFramePaintsEveryPixel) {
    const QImage image = frameImage(Shape::square1x1, AudiogramFrame{});
    // A grid of every seventh pixel is enough to catch an unpainted area of some size and keeps
    // the loop short.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) ASSERT_NE(image.pixel(x, y), QColor(Qt::magenta).rgb());
    EXPECT_EQ(brightPixels(image, QRect(QPoint(94, 239), QPoint(625, 420))), 0) << "an empty caption";
}

TEST(AudiogramFrame, ABurmeseTitleShapesWithoutMissingGlyphs) {
    ensureGuiApplication();
    const QString title = QString::fromUtf8("မင်္ဂလာပါ ကမ္ဘာ့ အသံ စတူဒီယို");
    QTextLayout layout(title, AudiogramGenerator::frameFont(22, QFont::Bold));
    // Shapes the text as the painter would. One line of 1200 pixels is as wide as the landscape
    // title box.
    layout.beginLayout();
    layout.createLine().setLineWidth(1200);
    layout.endLayout();
    int glyphs = 0;
    // A layout gives a separate run for each font it falls back to, so the font name in the
    // message tells which one lacks the glyph. Index 0 is a font's missing-glyph box.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            EXPECT_NE(index, 0u) << run.rawFont().familyName().toStdString();
            ++glyphs;
        }
    }
    // Without a count, an empty layout would pass the loop unnoticed.
    EXPECT_GT(glyphs, 10);

    AudiogramFrame frame;
    frame.title = title;
    const QImage image = frameImage(Shape::landscape16x9, frame);
    EXPECT_GT(brightPixels(image, QRect(QPoint(40, 79), QPoint(1239, 113))), 100);
}

// The Myanmar font's line is far taller than the title's 35-pixel box: the stacked consonants and the vowel
// signs below the line lie under it.
TEST(AudiogramFrame, ThePortraitBurmeseTitleKeepsItsMarksBelowTheLine) {
    AudiogramFrame frame;
    frame.title = QString::fromUtf8("မင်္ဂလာပါ ကမ္ဘာ့ အသံ စတူဒီယို");
    const QImage image = frameImage(Shape::portrait9x16, frame);
    // The portrait title box at 1100 with height 35 starts at row 1280 - 1100 - 35 = 145.
    const QRect box(QPoint(40, 145), QPoint(679, 179));
    EXPECT_GT(brightPixels(image, box), 100);
    EXPECT_GT(brightPixels(image, QRect(QPoint(40, 180), QPoint(679, 205))), 30) << "below the box";
    frame.title = "Hello";
    // The same area is empty for a Latin title, so the bright pixels counted before come from the
    // Burmese marks.
    EXPECT_EQ(brightPixels(frameImage(Shape::portrait9x16, frame), QRect(QPoint(40, 180), QPoint(679, 205))), 0)
        << "a Latin title stays in its box";
}

}  // namespace
