/*
 * Builds a scroll area without a parent, which the caller must adopt or delete; content set here
 * then belongs to the area.
 */
#include "ui/kit/column_scroll_area.h"

#include <QScrollArea>

QScrollArea* columnScrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (content) scroll->setWidget(content);
    return scroll;
}
