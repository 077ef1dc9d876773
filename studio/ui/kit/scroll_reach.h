// What part of a list lies in or near the view of the scroll area whose content holds it, for a list that builds only
// the rows there. A list in no scroll area is near whole.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

class QAbstractScrollArea;
class QWidget;

class ScrollReach : public QObject {
    Q_OBJECT

public:
    // moved runs while the list is shown and the view moves over it: a scroll, a new range or a resize.
    ScrollReach(QWidget& list, std::function<void()> moved);

    // The heights from top to bottom within that many screens of the view, in the list's coordinates; nothing when
    // all of it is.
    std::optional<std::pair<int, int>> span(int screens) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void move();

    QWidget& list_;
    std::function<void()> moved_;
    QPointer<QAbstractScrollArea> area_;
};
