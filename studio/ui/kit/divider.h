// A one-pixel rule in the separator colour, across the width (horizontal) or the height (vertical) of its place.
#pragma once

#include <QWidget>

class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
