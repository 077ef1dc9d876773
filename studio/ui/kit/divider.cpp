/*
 * Fixes its thickness at 1 and lets its length expand within a layout, then fills itself with the
 * separator colour, resolved at each paint rather than stored.
 */
#include "ui/kit/divider.h"

#include <QPainter>

#include "ui/kit/theme_color.h"

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ThemeColor(NamedColor::separator).resolve(*this));
}
