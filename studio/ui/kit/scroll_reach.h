// Which rows of a list of equally tall rows lie in or near the view of the scroll area whose content holds the list,
// for a list that builds only those: a screen's height either side of the view counts as near. A list in no scroll
// area reaches all its rows.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <utility>

class QAbstractScrollArea;
class QWidget;

class ScrollReach : public QObject {
    Q_OBJECT

public:
    // moved runs while the list is shown and the view moves over it: a scroll, a new range or a resize.
    ScrollReach(QWidget& list, std::function<void()> moved);

    // The first row and the one after the last within reach, of count rows pitch apart, the first at top in the
    // list's coordinates.
    std::pair<std::size_t, std::size_t> rows(int top, int pitch, std::size_t count) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void move();

    QWidget& list_;
    std::function<void()> moved_;
    QPointer<QAbstractScrollArea> area_;
};
