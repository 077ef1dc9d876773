// An indeterminate progress indicator: twelve spokes whose brightness turns round, only while it is shown.
#pragma once

#include <QWidget>

class QVariantAnimation;

class Spinner : public QWidget {
    Q_OBJECT

public:
    // size: the side of its square, in points; 16 is the small size.
    explicit Spinner(int size = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    int step_ = 0;
    QVariantAnimation* turn_;
};
