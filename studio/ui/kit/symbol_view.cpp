/*
 * Paints one symbol in a fixed square, asking tint() for the colour at each paint so that palette
 * and enabled changes show in the next one. The setters store the new value and schedule a
 * repaint; the size stays as constructed.
 */
#include "ui/kit/symbol_view.h"

#include <QPainter>

#include "ui/kit/symbol_icon.h"

SymbolView::SymbolView(const QString& symbol, int size, std::optional<ThemeColor> color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), color_(std::move(color)) {
    setFixedSize(size_, size_);
}

void SymbolView::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolView::setColor(std::optional<ThemeColor> color) {
    color_ = std::move(color);
    update();
}

QColor SymbolView::tint() const {
    if (color_) {
        QColor c = color_->ink(*this);
        // A named colour is dimmed by hand here; the palette has a disabled group for the other
        // case.
        if (!isEnabled()) c.setAlphaF(c.alphaF() / 2);
        return c;
    }
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap pixmap = symbolPixmap(symbol_, size_, tint(), devicePixelRatioF());
    if (!pixmap.isNull()) painter.drawPixmap(0, 0, pixmap);
}
