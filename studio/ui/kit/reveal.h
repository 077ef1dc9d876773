// A holder that animates its one child's appearance and disappearance: showing or hiding the child as usual makes
// the holder grow or shrink to it while the child fades and slides in from, or out to, one edge. A child coming in
// is itself in place, live, under a veil of the background that thins away; a child leaving is already hidden, so a
// picture of it stands in while it goes. No opacity effect is ever drawn over the child's own painting, and nothing
// grabs a shown child, which would walk every widget of the window. Off screen (the holder's parent hidden, as on a
// page not shown) every change is immediate.
#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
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
    int fullHeight() const;
    int movingHeight() const;

    QWidget* child_;
    Edge edge_;
    Motion motion_;
    std::optional<Motion> next_;
    QVariantAnimation* animation_;
    QWidget* veil_;
    // 0 gone, 1 fully in.
    qreal progress_;
    // Since the last frame the holder showed.
    QElapsedTimer frame_;
    // The child's full height while the holder moves, 0 at rest.
    int travel_ = 0;
    // The child that left, drawn in its place while the holder shrinks.
    QPixmap picture_;
};
