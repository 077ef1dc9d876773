/*
 * Paints a filled circle with a white symbol centred on it, both scaled from the diameter given at
 * construction; setting the symbol or the fill only schedules a repaint, since neither affects the
 * size.
 */
#include "ui/kit/round_symbol_button.h"

#include <QPainter>

#include "ui/kit/symbol_icon.h"

RoundSymbolButton::RoundSymbolButton(int diameter, QWidget* parent) : QAbstractButton(parent), diameter_(diameter) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void RoundSymbolButton::setSymbol(const QString& symbol) {
    if (symbol_ == symbol) return;
    symbol_ = symbol;
    update();
}

void RoundSymbolButton::setFill(ThemeColor fill) {
    fill_ = fill;
    update();
}

void RoundSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fill_.resolve(*this);
    if (isDown()) fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    // Multiplied before dividing, as 9 / 20 alone is 0 in integers; a diameter of 32 gives a
    // symbol of 14.
    const int side = diameter_ * 9 / 20;
    const QPixmap symbol = symbolPixmap(symbol_, side, Qt::white, devicePixelRatioF());
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2, symbol);
}
