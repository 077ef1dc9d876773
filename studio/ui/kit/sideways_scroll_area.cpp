/*
 * Wraps a content widget in a transparent scroll area and redirects wheel events to its hidden
 * horizontal scroll bar.
 */
#include "ui/kit/sideways_scroll_area.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/kit/transparent_base.h"

SidewaysScrollArea::SidewaysScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    setTransparentBase(*viewport());
    viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns automatic filling on for the widget it takes.
    content->setAutoFillBackground(false);
    // Read once, so content must be filled before it is passed in; later growth does not raise the
    // row.
    setFixedHeight(content->sizeHint().height());
}

// The scroll bar reads the larger of the two deltas; Shift is dropped so that it scrolls by lines, not pages.
void SidewaysScrollArea::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    QWheelEvent sideways(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                         event->buttons(), event->modifiers() & ~Qt::ShiftModifier, event->phase(),
                         event->inverted(), event->source());
    QCoreApplication::sendEvent(bar, &sideways);
    // At value 0 a turn towards the start changes nothing, so the event stays ignored and reaches
    // the parent.
    event->setAccepted(bar->value() != before);
}
