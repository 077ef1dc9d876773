/*
 * Paints the player's waveform as vertically centred bars across the full width, coloured by how
 * far playback has come. Nothing is cached: each signal from the player only asks for a repaint,
 * and paintEvent() reads the values, position and duration afresh.
 */
#include "ui/editor/waveform_canvas.h"

#include <QPainter>
#include <QPainterPath>

#include "audio/audio_player.h"
#include "ui/kit/theme_color.h"

WaveformCanvas::WaveformCanvas(AudioPlayer& player, QWidget* parent) : QWidget(parent), player_(player) {
    setFixedHeight(canvasHeight);
    setAccessibleName(QStringLiteral("Audio waveform"));
    const auto redraw = [this] { update(); };
    connect(&player_, &AudioPlayer::positionChanged, this, redraw);
    connect(&player_, &AudioPlayer::durationChanged, this, redraw);
    connect(&player_, &AudioPlayer::waveformChanged, this, redraw);
}

void WaveformCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = canvasHeight;
    const QList<float>& values = player_.waveform();
    // Without values a faint line, 1 high, marks the middle; returning here also keeps the
    // division by n below from meeting zero.
    if (values.isEmpty()) {
        painter.fillRect(QRectF(0, h * 0.5, w, 1), ThemeColor(NamedColor::secondary, 0.15).resolve(*this));
        return;
    }
    const qsizetype n = values.size();
    const qreal step = w / qreal(n);
    // Leaves a gap of 2 between bars, but keeps them at least 1 wide: 50 values over a width of
    // 200 give a step of 4 and bars of 2.
    const qreal barWidth = qMax(step - 2, 1.0);
    const double duration = player_.duration();
    const double played = duration > 0 ? player_.position() / duration : 0;
    const QColor full = ThemeColor(NamedColor::brand).resolve(*this);
    const QColor faint = ThemeColor(NamedColor::brand, 0.3).resolve(*this);
    for (qsizetype i = 0; i < n; ++i) {
        // Silence still shows as a bar 2 high. A value of 0.5 gives 14 of the 28, starting at 7.
        const qreal barHeight = qMax(qreal(values[i]) * h, 2.0);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(step * qreal(i), (h - barHeight) * 0.5, barWidth, barHeight), 1, 1);
        // A bar counts as played once playback has passed its left edge. At 30 of 60 seconds with
        // 50 values, bars 0 to 24 are full and bar 25 is still faint.
        const bool isPlayed = duration > 0 && double(i) / double(n) < played;
        painter.fillPath(bar, isPlayed ? full : faint);
    }
}
