// A vertical list of items whose heights are known beforehand, in which only the items in view and a margin around
// them exist as widgets: the scroll range comes from the heights alone, and the widgets of the items in reach are
// asked for again as the view moves or the items change. Tabbing walks the items in order, and focus moving on to
// an item scrolls it into view, which brings the next item within reach.
#pragma once

#include <QAbstractScrollArea>
#include <QMargins>
#include <functional>
#include <utility>
#include <vector>

class VirtualList : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Widgets with the indexes of their items, in the items' order.
    using Placed = std::vector<std::pair<std::size_t, QWidget*>>;
    // The widgets of the items from first up to last, not included. The caller may hand back others it keeps (the
    // one holding the focus, say); a widget it no longer hands back is the caller's to delete.
    using Widgets = std::function<Placed(std::size_t first, std::size_t last)>;

    VirtualList(QMargins margins, int spacing, Widgets widgets, QWidget* parent = nullptr);

    // The items' heights in order; the widgets within reach are asked for again.
    void setHeights(std::vector<int> heights);
    // Asks for the widgets within reach again, for items changed without a change of height.
    void refill() { place(); }
    // The widgets placed now, top to bottom.
    std::vector<QWidget*> widgets() const;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int top(std::size_t index) const { return tops_[index]; }
    int bottom(std::size_t index) const { return tops_[index + 1] - spacing_; }
    void updateRange();
    void place();
    void chainFocus();
    void ensureVisible(std::size_t index);

    QMargins margins_;
    int spacing_;
    Widgets widgets_;
    // The top of each item and, last, where an item after them would start.
    std::vector<int> tops_;
    int tallest_ = 0;
    Placed placed_;
};
