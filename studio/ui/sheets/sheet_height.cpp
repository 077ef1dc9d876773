/*
 * Fixes a sheet's size from its layout, whose cached hints are dropped first so that new content
 * counts.
 */
#include "ui/sheets/sheet_height.h"

#include <QLayout>
#include <QWidget>

void fitHeightToWidth(QWidget& sheet, int width) {
    QLayout* layout = sheet.layout();
    layout->invalidate();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    sheet.setFixedSize(width, height);
}
