// The player's peak overview as a row of bars, the played ones in the brand colour. It draws itself anew whenever
// the player's position, duration or overview changes (ten times a second while playing); hidden, it draws nothing.
#pragma once

#include <QWidget>

class AudioPlayer;

class WaveformCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int canvasHeight = 28;

    explicit WaveformCanvas(AudioPlayer& player, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {200, canvasHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AudioPlayer& player_;
};
