// One frame of the waveform video: a label pill, the title, the caption in a card, level bars that follow the
// loudness, a progress track and the time, over a dark blue gradient with a soft glow.
#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include "model/audiogram_aspect_ratio.h"

// Where every element of a frame sits. Rectangles are (x, y, w, h) measured from the frame's lower-left corner
// with y growing upward; the drawing flips them onto the picture's rows.
struct AudiogramLayout {
    QRectF pill;
    QRectF labelBox;
    QRectF titleBox;
    QRectF card;
    QRectF captionBox;
    double titleSize = 0;
    double captionSize = 0;
    int barCount = 0;
    double barWidth = 0;
    double firstBarX = 0;
    double barCentre = 0;
    double greatestBarHeight = 0;
    QRectF track;
    QPointF timeOrigin;

    static constexpr double barGap = 6;
    static constexpr double leastBarHeight = 8;

    static AudiogramLayout of(AudiogramAspectRatio shape, double width, double height);
    double barX(int i) const { return firstBarX + i * (barWidth + barGap); }
};

// What changes from frame to frame.
struct AudiogramFrame {
    double currentTime = 0;
    double totalDuration = 0;
    double rms = 0;
    QString title;
    QString caption;
    AudiogramAspectRatio aspectRatio = AudiogramAspectRatio::landscape16x9;
};

namespace AudiogramGenerator {

// Paints every pixel of image (ARGB32, premultiplied), which must be as large as the frame.
void drawAudiogramFrame(QImage& image, const AudiogramFrame& frame);

// The interface font standing in for the system font, at a size in pixels.
QFont frameFont(double pixelSize, QFont::Weight weight);
double barHeight(const AudiogramLayout& layout, int i, double rms, double currentTime);
double progressFraction(double currentTime, double totalDuration);
QString timeText(double currentTime, double totalDuration);

}  // namespace AudiogramGenerator
