// A filled circle of a fixed diameter in a theme colour: the engine light and the recent projects' marks.
#pragma once

#include <QWidget>

#include "ui/kit/theme_color.h"

class ColorDot : public QWidget {
    Q_OBJECT

public:
    ColorDot(int diameter, ThemeColor color, QWidget* parent = nullptr);

    const ThemeColor& color() const { return color_; }
    void setColor(ThemeColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor color_;
};
