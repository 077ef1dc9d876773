/*
 * Shows a row of segments of which at most one is selected, on a rounded track. The control owns
 * the selection and the segments' checked states merely mirror it: a click goes through
 * setSelectedIndex, which rewrites them all, and only then is activated emitted, so a listener
 * already reads the new index. Selecting from code does not emit activated.
 */
#include "ui/kit/segmented_control.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

namespace {

constexpr int kHeight = 24;
constexpr int kInset = 2;

class Segment : public QAbstractButton {
public:
    Segment(const QString& title, QWidget* parent) : QAbstractButton(parent), title_(title) {
        setAccessibleName(title);
        setFont(TextStyle::body.font());
        setFocusPolicy(Qt::TabFocus);
        // A click toggles a checkable button, so clicking the selected segment unchecks it; the
        // click handler then checks it again through setSelectedIndex.
        setCheckable(true);
    }

    QSize sizeHint() const override {
        // The title gets 12 points on either side, and the height is what the insets leave of the
        // control: 24 - 4 = 20.
        return {fontMetrics().horizontalAdvance(title_) + 24, kHeight - 2 * kInset};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath card;
            card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            painter.fillPath(card, ThemeColor(NamedColor::controlBackground).resolve(*this));
            painter.setPen(QPen(ThemeColor(NamedColor::secondary, 0.25).resolve(*this), 1));
            painter.drawPath(card);
        }
        QColor text = ThemeColor(NamedColor::primary).resolve(*this);
        if (!isEnabled() || isDown()) text.setAlphaF(text.alphaF() / 2);
        painter.setPen(text);
        // Elided to leave 4 points at each side, for a segment squeezed below its hint.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(title_, Qt::ElideRight, width() - 8));
    }

private:
    QString title_;
};

}  // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(0);
    setFixedHeight(kHeight);
}

void SegmentedControl::setItems(const QStringList& titles) {
    // Deleting a segment also takes it out of the layout, so the new ones start from an empty row.
    for (QAbstractButton* segment : segments_) delete segment;
    segments_.clear();
    // New items start with nothing selected, even if the titles are the same; the caller selects
    // again afterwards.
    selected_ = -1;
    for (const QString& title : titles) {
        auto* segment = new Segment(title, this);
        // Captured by value, so each handler keeps its own position.
        const int index = int(segments_.size());
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            setSelectedIndex(index);
            emit activated(index);
        });
        layout()->addWidget(segment);
        segments_.push_back(segment);
    }
    updateGeometry();
}

void SegmentedControl::setSelectedIndex(int index) {
    // An index out of range clears the selection: with three segments, 3 becomes -1, which matches
    // no i below, so all are unchecked.
    selected_ = index >= 0 && index < count() ? index : -1;
    for (int i = 0; i < count(); ++i) {
        // Keeps the segments from emitting toggled while their states are rewritten; they still
        // repaint.
        const QSignalBlocker quiet(segments_[size_t(i)]);
        segments_[size_t(i)]->setChecked(i == selected_);
    }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(track, ThemeColor(NamedColor::secondary, 0.12).resolve(*this));
}
