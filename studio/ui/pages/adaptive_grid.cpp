/*
 * Works out how many columns fit the width and lays the items out again when that number or the
 * list of items changes. Both setItems and resizeEvent end in place, which records the number in
 * columns_, so a resize that leaves it unchanged moves nothing.
 */
#include "ui/pages/adaptive_grid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent)
    : QWidget(parent), minimumColumnWidth_(minimumColumnWidth), spacing_(spacing), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(spacing);
    grid_->setAlignment(Qt::AlignTop);
}

void AdaptiveGrid::setItems(std::vector<QWidget*> items) {
    if (items == items_) return;
    items_ = std::move(items);
    for (QWidget* item : items_) {
        // Items already in the grid had their size policy changed when they first came.
        if (item->parentWidget() == this) continue;
        item->setParent(this);
        // The columns share the width equally, whatever each item would prefer.
        QSizePolicy policy = item->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        item->setSizePolicy(policy);
    }
    place(columnsFor(width()));
}

int AdaptiveGrid::columnsFor(int width) const {
    // A row of n columns has only n - 1 gaps, so one gap is added to the width before dividing:
    // with a minimum of 200 and a spacing of 10, a width of 620 gives 630 / 210 = 3, and 619 gives
    // 2. The result is at least 1, since place divides by it.
    return std::max(1, (width + spacing_) / (minimumColumnWidth_ + spacing_));
}

void AdaptiveGrid::place(int columns) {
    while (QLayoutItem* item = grid_->takeAt(0)) delete item;
    // A column keeps its stretch after its items are taken out, so going from 4 columns to 2
    // without this would leave two empty columns claiming half the width.
    for (int column = 0; column < std::max(columns, columns_); ++column) grid_->setColumnStretch(column, 0);
    columns_ = columns;
    for (int column = 0; column < columns; ++column) grid_->setColumnStretch(column, 1);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        grid_->addWidget(items_[i], int(i) / columns, int(i) % columns);
        items_[i]->show();
    }
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = columnsFor(event->size().width());
    if (columns != columns_) place(columns);
}
