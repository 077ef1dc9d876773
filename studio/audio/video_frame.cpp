/*
 * Paints one video frame with QPainter from a layout and the values of the moment. The layout
 * depends only on shape and size and has y growing upward, so each rectangle goes through
 * onPicture before it is drawn, while the glow and the time do their own flip. Bar heights, the
 * progress fraction and the time text come from small functions that use nothing but their
 * arguments, so the same frame data gives the same numbers. Painting runs from back to front,
 * because many of the colours are translucent.
 */
#include "audio/video_frame.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

// Portrait has its own measures; landscape and square share the others. At 1280 x 720 the pill
// sits at (520, 656) and the title box 50 below it at 606, so moving the pill moves its label and
// the title too.
AudiogramLayout AudiogramLayout::of(AudiogramAspectRatio shape, double width, double height) {
    const bool portrait = shape == AudiogramAspectRatio::portrait9x16;
    AudiogramLayout l;
    const double pillDrop = portrait ? 130 : 64;
    l.pill = {(width - 240) / 2, height - pillDrop, 240, 32};
    l.labelBox = {l.pill.x(), l.pill.y() + 6, 240, 20};
    l.titleBox = {40, l.pill.y() - 50, width - 80, 35};
    l.titleSize = portrait ? 26 : 22;
    const double margin = portrait ? 48 : 70;
    const double cardHeight = portrait ? 320 : 0.32 * height;
    const double cardShift = portrait ? 60 : 30;
    // The card is centred vertically and then shifted up. At a height of 720 in landscape it is
    // 230.4 tall and starts at 360 - 115.2 + 30 = 274.8.
    l.card = {margin, height / 2 - cardHeight / 2 + cardShift, width - 2 * margin, cardHeight};
    l.captionBox = l.card.adjusted(24, 24, -24, -24);
    l.captionSize = portrait ? 20 : 17;
    l.barCount = portrait ? 28 : 40;
    l.barWidth = portrait ? 8 : 9;
    // Centres the row of bars, counting one gap fewer than bars. In landscape 40 x 9 + 39 x 6 =
    // 594, so at a width of 1280 the first bar starts at 343.
    l.firstBarX = (width - (l.barCount * l.barWidth + barGap * (l.barCount - 1))) / 2;
    l.barCentre = portrait ? 280 : 0.22 * height;
    l.greatestBarHeight = portrait ? 120 : 90;
    l.track = {60, portrait ? 110.0 : 45.0, width - 120, 4};
    l.timeOrigin = {width - 180, l.track.y() - 24};
    return l;
}

namespace AudiogramGenerator {

namespace {

const QString label = QString::fromUtf8("\U0001F399\uFE0F FENNIMAR VOICE STUDIO");

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor grey(double g, double a) { return rgba(g, g, g, a); }

// From the lower-left-origin rectangles of the layout to the picture's top-left origin.
QRectF onPicture(const QRectF& r, double height) { return {r.x(), height - r.y() - r.height(), r.width(), r.height()}; }

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
    p.fillPath(rounded(r, radius), fill);
}

// The stroke comes second so that the fill doesn't cover it. The pen is centred on the edge, so
// half of its width lies outside the rectangle.
void outlineRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& line) {
    const QPainterPath path = rounded(r, radius);
    p.fillPath(path, fill);
    p.strokePath(path, QPen(line, 1));
}

// Lines laid out from the top of the box, wrapped at its width, each centred; what overflows is clipped. The box
// is at least as tall as its first line, so the marks a script puts below the line (Burmese among others, whose
// fallback font reaches far below the interface font) are never cut off.
void drawTextBox(QPainter& p, const QRectF& box, QString text, const QFont& font, const QColor& colour,
                 double extraLeading = 0) {
    // Windows line ends must be reduced first, or a stray carriage return would stay beside each
    // break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // QTextLayout breaks at the Unicode line separator but not at a plain newline, so newlines and
    // paragraph separators are converted.
    text.replace(QChar('\n'), QChar::LineSeparator).replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks between words where possible, and inside a word that is wider than the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    // A line that starts inside the box is laid out even if its lower part overflows; the clip
    // cuts that part off.
    for (QTextLine line = layout.createLine(); line.isValid() && y < box.height(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        line.setPosition({0, y});
        // The height is known only after the line has been given its width, so this must follow
        // setLineWidth.
        y += line.height() + extraLeading;
    }
    layout.endLayout();
    QRectF shown = box;
    if (layout.lineCount() > 0) shown.setHeight(std::max(box.height(), layout.lineAt(0).height()));
    // Save and restore keep the clip and the pen from affecting whatever is drawn next.
    p.save();
    p.setClipRect(shown);
    p.setPen(colour);
    layout.draw(&p, box.topLeft());
    p.restore();
}

void drawBackground(QPainter& p, double width, double height) {
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, rgba(0.06, 0.09, 0.16, 1));
    gradient.setColorAt(1, rgba(0.04, 0.06, 0.12, 1));
    p.fillRect(QRectF(0, 0, width, height), gradient);
}

// Qt pads the inner colour across the focal circle, where the glow paints nothing, so it is clipped to the ring.
void drawGlow(QPainter& p, double width, double height) {
    // The centre lies at 48 percent of the height from the bottom, flipped here to the picture's
    // rows: 374.4 at a height of 720.
    const QPointF centre(0.5 * width, height - 0.48 * height);
    const double inner = 20;
    const double outer = 0.55 * std::min(width, height);
    QRadialGradient gradient(centre, outer, centre, inner);
    // Stop 0 lies on the inner circle and stop 1 on the outer one, where the glow has faded to
    // nothing.
    gradient.setColorAt(0, rgba(0.16, 0.38, 0.88, 0.18));
    gradient.setColorAt(1, rgba(0.16, 0.38, 0.88, 0));
    QPainterPath ring;
    // With the odd-even rule the smaller ellipse cuts a hole instead of being filled twice.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(centre, outer, outer);
    ring.addEllipse(centre, inner, inner);
    p.fillPath(ring, gradient);
}

void drawBars(QPainter& p, const AudiogramLayout& l, const AudiogramFrame& frame, double height) {
    for (int i = 0; i < l.barCount; ++i) {
        const double f = double(i) / l.barCount;
        const double h = barHeight(l, i, frame.rms, frame.currentTime);
        // The bar is centred on barCentre, so it grows up and down equally as the sound gets
        // louder.
        const QRectF bar(l.barX(i), l.barCentre - h / 2, l.barWidth, h);
        fillRounded(p, onPicture(bar, height), l.barWidth / 2,
                    rgba(0.16 + 0.06 * f, 0.45 + 0.30 * f, 0.95 + 0.05 * f, 0.92));
    }
}

void drawProgress(QPainter& p, const AudiogramLayout& l, const AudiogramFrame& frame, double height) {
    fillRounded(p, onPicture(l.track, height), 2, grey(1, 0.15));
    QRectF filled = l.track;
    filled.setWidth(progressFraction(frame.currentTime, frame.totalDuration) * l.track.width());
    fillRounded(p, onPicture(filled, height), 2, rgba(0.22, 0.65, 0.98, 1));
}

// The time's line box has its lower-left corner at the layout's origin.
void drawTime(QPainter& p, const AudiogramLayout& l, const AudiogramFrame& frame, double height) {
    const QFont font = frameFont(11, QFont::Medium);
    // The origin marks the bottom of the line, while drawText expects the baseline, which lies one
    // descent higher.
    const double baseline = height - l.timeOrigin.y() - QFontMetricsF(font).descent();
    p.setFont(font);
    p.setPen(grey(0.6, 0.9));
    p.drawText(QPointF(l.timeOrigin.x(), baseline), timeText(frame.currentTime, frame.totalDuration));
}

}  // namespace

QFont frameFont(double pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")});
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

// The sine envelope makes the middle bars tallest, and the wobble varies between 0.5 and 1 with
// time and position. With an rms of 0.2, bar 20 of 40 moves between 42 and 84. Bar 0 has an
// envelope of 0 and so stays at the least height of 8.
double barHeight(const AudiogramLayout& layout, int i, double rms, double currentTime) {
    const double f = double(i) / layout.barCount;
    const double envelope = std::sin(std::numbers::pi * f);
    const double wobble = 0.75 + 0.25 * std::sin(0.38 * i + 9 * currentTime);
    const double h = envelope * rms * 420 * wobble;
    return std::min(std::max(h, AudiogramLayout::leastBarHeight), layout.greatestBarHeight);
}

// The negated comparisons also catch NaN, so a zero, negative or undefined total and a negative
// time all give 0. Times past the end give 1.
double progressFraction(double currentTime, double totalDuration) {
    if (!(totalDuration > 0)) return 0;
    const double q = currentTime / totalDuration;
    if (!(q >= 0)) return 0;
    return std::min(q, 1.0);
}

QString timeText(double currentTime, double totalDuration) {
    const auto whole = [](double seconds) {
        // Non-finite times become 0, and the clamp keeps the value within the range of long long,
        // since an out-of-range cast is undefined.
        return std::isfinite(seconds) ? static_cast<long long>(std::clamp(seconds, -1e15, 1e15)) : 0LL;
    };
    const long long now = whole(currentTime);
    const long long total = whole(totalDuration);
    // Fractions are dropped and minutes don't roll over into hours: 65.9 of 3600 seconds reads
    // "01:05 / 60:00".
    return QString::asprintf("%02lld:%02lld / %02lld:%02lld", now / 60, now % 60, total / 60, total % 60);
}

void drawAudiogramFrame(QImage& image, const AudiogramFrame& frame) {
    const double width = image.width();
    const double height = image.height();
    const AudiogramLayout l = AudiogramLayout::of(frame.aspectRatio, width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The opaque background must come first: it covers whatever the image held before, and the
    // translucent shapes blend with it.
    drawBackground(p, width, height);
    drawGlow(p, width, height);
    outlineRounded(p, onPicture(l.pill, height), 16, grey(1, 0.08), rgba(0.22, 0.52, 0.98, 0.40));
    drawTextBox(p, onPicture(l.labelBox, height), label, frameFont(11, QFont::Bold), rgba(0.60, 0.80, 1.00, 0.95));
    drawTextBox(p, onPicture(l.titleBox, height), frame.title, frameFont(l.titleSize, QFont::Bold), Qt::white);
    outlineRounded(p, onPicture(l.card, height), 16, grey(0.1, 0.35), grey(1, 0.10));
    drawTextBox(p, onPicture(l.captionBox, height), frame.caption, frameFont(l.captionSize, QFont::Medium),
                grey(0.94, 1), 6);
    drawBars(p, l, frame, height);
    drawProgress(p, l, frame, height);
    drawTime(p, l, frame, height);
}

}  // namespace AudiogramGenerator
