/*
 * Paints the whole button itself instead of leaving it to the widget style. label_ keeps the text
 * as given for measuring and drawing, while the base class holds the form made by
 * Verbatim::actionText(). sizeHint() and paintEvent() share the symbol size, gap and padding, so a
 * change to these moves both.
 */
#include "ui/sheets/prominent_button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/font_role.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/verbatim_text.h"

namespace {

constexpr int kSymbolSize = 14;
constexpr int kGap = 6;
constexpr QMargins kPadding{14, 6, 14, 6};

}  // namespace

ProminentButton::ProminentButton(const QString& text, const QString& symbol, ThemeColor tint, QWidget* parent)
    : QPushButton(parent), symbol_(symbol), tint_(std::move(tint)) {
    setFont(TextStyle::body.weighted(QFont::DemiBold).font());
    setCursor(Qt::PointingHandCursor);
    setText(text);
}

// Hides the base method, which is not virtual: a call through a QPushButton pointer leaves label_,
// and so the drawn text, as it was.
void ProminentButton::setText(const QString& text) {
    label_ = text;
    QPushButton::setText(Verbatim::actionText(text));
    setAccessibleName(text);
    updateGeometry();
}

QSize ProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(label_);
    // A text 100 wide with a symbol gives 100 + 14 + 6, and with the side paddings 148.
    if (!symbol_.isEmpty()) width += kSymbolSize + kGap;
    const int height = std::max(metrics.height(), kSymbolSize);
    return {width + kPadding.left() + kPadding.right(), height + kPadding.top() + kPadding.bottom()};
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint_.resolve(*this);
    if (isDown()) fill = fill.darker(115);
    const qreal strength = isEnabled() ? 1 : 0.5;
    // Set before any drawing, so fill, focus ring, symbol and text fade together.
    painter.setOpacity(strength);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(fill.darker(140), 2));
        painter.drawPath(shape);
    }
    const QFontMetrics metrics(font());
    const int symbolWidth = symbol_.isEmpty() ? 0 : kSymbolSize + kGap;
    // The cap keeps x from going negative when the content is wider than the button.
    const int contentWidth = std::min(symbolWidth + metrics.horizontalAdvance(label_), width());
    int x = (width() - contentWidth) / 2;
    if (!symbol_.isEmpty()) {
        painter.drawPixmap(x, (height() - kSymbolSize) / 2,
                           symbolPixmap(symbol_, kSymbolSize, Qt::white, devicePixelRatioF()));
        x += symbolWidth;
    }
    painter.setPen(Qt::white);
    // At a width of 148 with a symbol, x is 14 and then 34, which leaves 107 for a text of 100, so
    // it is not elided.
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(label_, Qt::ElideRight, width() - x - kPadding.right() / 2));
}
