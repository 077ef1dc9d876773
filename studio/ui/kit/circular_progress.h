// A determinate progress ring: a faint track and an arc from the top, clockwise, for the fraction done.
#pragma once

#include <QWidget>

#include "ui/kit/theme_color.h"

class CircularProgress : public QWidget {
    Q_OBJECT

public:
    explicit CircularProgress(QWidget* parent = nullptr);

    // Between 0 and 1; anything else is held at the nearer end, and a value that is not a number shows 0.
    void setValue(double fraction);
    double value() const { return value_; }
    void setTint(ThemeColor tint);

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
    ThemeColor tint_{NamedColor::brand};
};
