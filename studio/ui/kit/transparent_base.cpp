/*
 * Copies the widget's palette, clears its base colour and sets it back.
 */
#include "ui/kit/transparent_base.h"

#include <QPalette>
#include <QWidget>

void setTransparentBase(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    widget.setPalette(palette);
}
