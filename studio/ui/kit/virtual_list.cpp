/*
 * Places the items near the view as child widgets of the viewport. setHeights() turns heights into
 * running tops, from which the scroll range and the items in reach are computed; place() then asks
 * the callback for those widgets and positions them. Scrolling, resizing and new heights all end
 * in place(), which renews the Tab order when the widgets differ. A Tab that lands in an item
 * scrolls to it, and that scroll runs place() again.
 */
#include "ui/kit/virtual_list.h"

#include <QApplication>
#include <QScrollBar>
#include <algorithm>

#include "ui/kit/focus_chain.h"

// tops_ starts with its closing entry alone, so the count of items, its size less one, is 0 before
// setHeights() is called.
VirtualList::VirtualList(QMargins margins, int spacing, Widgets widgets, QWidget* parent)
    : QAbstractScrollArea(parent), margins_(margins), spacing_(spacing), widgets_(std::move(widgets)), tops_{0} {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::NoRole);
    verticalScrollBar()->setSingleStep(20);
}

void VirtualList::setHeights(std::vector<int> heights) {
    tops_.resize(heights.size() + 1);
    tallest_ = 0;
    int y = margins_.top();
    // With margin 12, spacing 5 and heights 40 and 100, the tops are 12 and 57 and the closing
    // entry is 162; bottom(1) takes the spacing off again and gives 157.
    for (std::size_t i = 0; i < heights.size(); ++i) {
        tops_[i] = y;
        y += heights[i] + spacing_;
        tallest_ = std::max(tallest_, heights[i]);
    }
    tops_.back() = y;
    updateRange();
    place();
}

std::vector<QWidget*> VirtualList::widgets() const {
    std::vector<QWidget*> widgets;
    widgets.reserve(placed_.size());
    for (const auto& [index, widget] : placed_) widgets.push_back(widget);
    return widgets;
}

// The distances are not needed, as place() works from the bar's absolute value.
void VirtualList::scrollContentsBy(int, int) { place(); }

void VirtualList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    place();
}

void VirtualList::updateRange() {
    const std::size_t count = tops_.size() - 1;
    const int content = count == 0 ? 0 : bottom(count - 1) + margins_.bottom();
    const int height = viewport()->height();
    // A smaller range can move the bar's value, whose signal would run place() midway. Both
    // callers run it themselves afterwards, once the range is settled.
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setRange(0, std::max(0, content - height));
    verticalScrollBar()->setPageStep(height);
}

// The margin is one item high at least, so the items either side of the view exist for Tab to reach.
void VirtualList::place() {
    const int scrolled = verticalScrollBar()->value();
    const int reach = tallest_ + spacing_;
    // Skips the items whose bottom is at or above scrolled - reach. With tops 12, 57 and 162,
    // spacing 5 and reach 105, a scroll of 200 gives the limit 100: 57 is within it and 162 is
    // not, so first is 1.
    const auto first = std::size_t(
        std::upper_bound(tops_.begin() + 1, tops_.end(), scrolled - reach + spacing_) - (tops_.begin() + 1));
    const auto last = std::size_t(
        std::lower_bound(tops_.begin(), tops_.end() - 1, scrolled + viewport()->height() + reach) - tops_.begin());
    const Placed placed = widgets_(first, std::max(first, last));
    const int width = viewport()->width() - margins_.left() - margins_.right();
    for (const auto& [index, widget] : placed) {
        if (widget->parentWidget() != viewport()) widget->setParent(viewport());
        widget->setGeometry(margins_.left(), top(index) - scrolled, width, bottom(index) - top(index));
        // setParent hides a widget, so a newly adopted one has to be shown.
        widget->show();
    }
    // Addresses alone are compared, since the callback may have deleted widgets that placed_ still
    // lists.
    const bool sameWidgets = std::equal(placed.begin(), placed.end(), placed_.begin(), placed_.end(),
                                        [](const auto& a, const auto& b) { return a.second == b.second; });
    placed_ = placed;
    if (!sameWidgets) chainFocus();
}

// Widgets come and go in any order; Tab goes from the list into its items top to bottom.
void VirtualList::chainFocus() { ::chainFocus(this, widgets()); }

bool VirtualList::focusNextPrevChild(bool next) {
    if (!QAbstractScrollArea::focusNextPrevChild(next)) return false;
    const QWidget* focused = QApplication::focusWidget();
    for (const auto& [index, widget] : placed_) {
        if (widget->isAncestorOf(focused)) {
            ensureVisible(index);
            // Leaving the loop is essential: the scroll can run place(), which replaces placed_
            // while it is being walked. ensureVisible() takes the index by value for the same
            // reason.
            break;
        }
    }
    return true;
}

void VirtualList::ensureVisible(std::size_t index) {
    QScrollBar* bar = verticalScrollBar();
    if (top(index) < bar->value()) {
        bar->setValue(top(index) - spacing_);
    } else if (bottom(index) > bar->value() + viewport()->height()) {
        // With a viewport of 500 scrolled to 100, an item ending at 620 moves the bar to 620 + 5 -
        // 500 = 125, which leaves the spacing visible below it.
        bar->setValue(bottom(index) + spacing_ - viewport()->height());
    }
}
