/*
 * Collects the widgets that take focus by Tab and links them one after another behind a given
 * widget.
 */
#include "ui/kit/focus_chain.h"

#include <QWidget>

std::vector<QWidget*> tabStops(QWidget* widget) {
    std::vector<QWidget*> stops;
    if (widget->focusPolicy() & Qt::TabFocus) stops.push_back(widget);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        // A child that is a window, or sits in one, belongs to another focus chain.
        if (!child->isWindow() && child->window() == widget->window() && (child->focusPolicy() & Qt::TabFocus)) {
            stops.push_back(child);
        }
    }
    return stops;
}

void chainFocus(QWidget* previous, const std::vector<QWidget*>& widgets) {
    for (QWidget* widget : widgets) {
        for (QWidget* stop : tabStops(widget)) {
            QWidget::setTabOrder(previous, stop);
            // Stops a and b give previous to a, then a to b.
            previous = stop;
        }
    }
}
