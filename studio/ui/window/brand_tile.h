// The studio's mark at the head of the sidebar: the waveform in white on a rounded square of the brand colour.
#pragma once

#include <QWidget>

class BrandTile : public QWidget {
    Q_OBJECT

public:
    explicit BrandTile(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
