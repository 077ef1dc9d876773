// A holder that animates its one child's appearance and disappearance: showing or hiding the child as usual makes
// the holder grow or shrink to it while a picture of the child fades and slides in from, or out to, one edge. The
// picture stands in for the child while the holder moves, so no opacity effect is ever drawn over the child's own
// painting, and the child is back in place, live, once the motion ends. Off screen every change is immediate.
#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QWidget>
#include <optional>

class QVariantAnimation;

class Reveal : public QWidget {
    Q_OBJECT

public:
    // A duration of 0 makes the change immediate.
    struct Motion {
        int duration = 0;
        QEasingCurve curve = QEasingCurve::InOutQuad;
    };

    // The edge the child comes in from and leaves by.
    enum class Edge { top, bottom };

    Reveal(QWidget* child, Edge edge, Motion motion, QWidget* parent = nullptr);

    // The next change of the child's visibility runs with this motion instead of the holder's own.
    void setNextMotion(const Motion& motion);
    // Brings the shown child in again from nothing, as if it had just appeared.
    void replay();

    QVariantAnimation* animation() const { return animation_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool shown);
    void settle();
    void placeChild();
    QPixmap pictureOfChild();
    int movingHeight() const;

    QWidget* child_;
    Edge edge_;
    Motion motion_;
    std::optional<Motion> next_;
    QVariantAnimation* animation_;
    // 0 gone, 1 fully in; only in between while the picture stands in for the child.
    qreal progress_;
    QPixmap picture_;
};
