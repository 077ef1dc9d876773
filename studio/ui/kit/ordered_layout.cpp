#include "ui/kit/ordered_layout.h"

#include <QBoxLayout>
#include <QWidget>

void placeInOrder(QBoxLayout& layout, int first, const std::vector<QWidget*>& widgets) {
    int at = first;
    for (QWidget* widget : widgets) {
        const QLayoutItem* item = layout.itemAt(at);
        if (!item || item->widget() != widget) {
            if (const int old = layout.indexOf(widget); old >= 0) delete layout.takeAt(old);
            layout.insertWidget(at, widget);
            // As the layout would once the event loop turns, so that its next size already counts the widget.
            if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) widget->show();
        }
        ++at;
    }
}
