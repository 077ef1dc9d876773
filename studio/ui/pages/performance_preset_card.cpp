/*
 * Paints a selectable card by hand: the outline first, then the symbol and label centred as one
 * group. The selected flag drives the fill, stroke, weight and colours, and changes only through
 * setSelected(), which asks for a repaint. Clicking does not set it, so the owner decides which
 * card is selected.
 */
#include "ui/pages/performance_preset_card.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/font_role.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/theme_color.h"

namespace {

constexpr int kSymbol = 12;
constexpr int kSpacing = 6;
constexpr int kPadding = 8;
constexpr qreal kRadius = 8;

}  // namespace

PerformancePresetCard::PerformancePresetCard(PerformancePreset preset, const QString& label, QWidget* parent)
    : QAbstractButton(parent), preset_(preset) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PerformancePresetCard::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QFont PerformancePresetCard::labelFont() const { return systemFont(12, selected_ ? QFont::Bold : QFont::Normal).font(); }

QSize PerformancePresetCard::sizeHint() const {
    // Measured in bold whatever the state, so selecting a card does not change its size hint. A
    // label 50 wide asks for 12 + 6 + 50 + 16 = 84.
    const QFontMetrics metrics(systemFont(12, QFont::Bold).font());
    return {kSymbol + kSpacing + metrics.horizontalAdvance(text()) + 2 * kPadding,
            std::max(kSymbol, metrics.height()) + 2 * kPadding};
}

void PerformancePresetCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width, 1.5 or 1, so that the stroke centred on the path stays within the
    // widget instead of being cut at its edges.
    const qreal inset = selected_ ? 0.75 : 0.5;
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    painter.fillPath(card, selected_ ? ThemeColor(NamedColor::brand, 0.12).resolve(*this)
                                     : ThemeColor(NamedColor::controlBackground).resolve(*this));
    const QColor stroke = selected_ ? ThemeColor(NamedColor::brand).resolve(*this)
                                    : ThemeColor(NamedColor::secondary, 0.2).resolve(*this);
    // Keyboard focus shows only as a darker stroke, whether or not the card is selected.
    painter.setPen(QPen(hasFocus() ? stroke.darker(130) : stroke, selected_ ? 1.5 : 1));
    painter.drawPath(card);

    const QFont font = labelFont();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    // Uses the width of the font in effect, so the group stays centred in either weight: in a card
    // 120 wide with a label of 50, the symbol starts at 26 and the text at 44.
    const int left = (width() - kSymbol - kSpacing - textWidth) / 2;
    const QColor symbol = ThemeColor(selected_ ? NamedColor::brand : NamedColor::secondary).ink(*this);
    painter.drawPixmap(left, (height() - kSymbol) / 2,
                       symbolPixmap(PerformancePresetInfo::icon(preset_), kSymbol, symbol, devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(ThemeColor(selected_ ? NamedColor::primary : NamedColor::secondary).resolve(*this));
    painter.drawText(QRect(left + kSymbol + kSpacing, 0, textWidth + 1, height()), Qt::AlignVCenter, text());
}
