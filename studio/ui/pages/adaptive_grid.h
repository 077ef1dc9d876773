// A grid that fits as many columns of at least a minimum width as its width allows, sharing the width equally,
// and flows its items through them row by row.
#pragma once

#include <QWidget>
#include <vector>

class QGridLayout;

class AdaptiveGrid : public QWidget {
    Q_OBJECT

public:
    AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);

    // Shows these items in this order, taking those new to it; items no longer listed are left to the caller.
    void setItems(std::vector<QWidget*> items);
    const std::vector<QWidget*>& items() const { return items_; }
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void place(int columns);

    int minimumColumnWidth_;
    int spacing_;
    int columns_ = 0;
    QGridLayout* grid_;
    std::vector<QWidget*> items_;
};
