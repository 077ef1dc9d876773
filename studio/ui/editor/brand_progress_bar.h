// The thin brand-coloured progress bar of the generation views: a faint capsule track and a gradient fill from the
// leading edge that slides to a new fraction.
#pragma once

#include <QWidget>

class QVariantAnimation;

class BrandProgressBar : public QWidget {
    Q_OBJECT

public:
    // height: of the bar, in points; the bar takes the width its layout gives it.
    explicit BrandProgressBar(int height = 7, QWidget* parent = nullptr);

    // Drawn held between 0.02 and 1, so that a job that has just begun still shows a dot; not a number shows 0.02.
    void setFraction(double fraction);
    double fraction() const { return fraction_; }

    // The fill's width for a bar of that size: never narrower than the bar is high.
    static qreal fillWidth(double fraction, qreal width, qreal height);

    QSize sizeHint() const override { return {100, height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
    // The fill's fraction as drawn now, sliding towards fraction_.
    qreal shown_ = 0.02;
    QVariantAnimation* slide_;
};
