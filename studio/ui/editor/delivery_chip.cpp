/*
 * Paints a text button as a capsule and reports clicks through QAbstractButton. A click leaves the
 * highlight alone: the owner reads delivery() in its click handler and sets the highlight from the
 * project, so the chip can't disagree with the stored text.
 */
#include "ui/editor/delivery_chip.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

namespace {

constexpr int kPadding = 9;

}  // namespace

DeliveryChip::DeliveryChip(const QString& label, const QString& delivery, QWidget* parent)
    : QAbstractButton(parent), delivery_(delivery) {
    setText(label);
    setAccessibleName(label);
    setFont(TextStyle::caption.weighted(QFont::Medium).font());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip, but a mouse click doesn't take the focus from the field being typed
    // in.
    setFocusPolicy(Qt::TabFocus);
}

void DeliveryChip::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    update();
}

QSize DeliveryChip::sizeHint() const {
    // Measured with the font set in the constructor: 9 pixels each side, and 8 more than the text
    // height.
    return {fontMetrics().horizontalAdvance(text()) + 2 * kPadding, fontMetrics().height() + 8};
}

void DeliveryChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeColor fill = highlighted_ ? ThemeColor(NamedColor::brand, 0.18) : ThemeColor(NamedColor::gray, 0.1);
    const ThemeColor ink = highlighted_ ? ThemeColor(NamedColor::brand) : ThemeColor(NamedColor::primary);
    QPainterPath capsule;
    const QRectF area(rect());
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(capsule, fill.resolve(*this));
    painter.setPen(ink.ink(*this));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
