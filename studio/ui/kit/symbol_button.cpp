/*
 * Paints a symbol pixmap as the whole face of a button, tinted at paint time with the given
 * colour's ink or, without one, the palette's text colour. The size is fixed at construction, so
 * changing the symbol only needs a repaint.
 */
#include "ui/kit/symbol_button.h"

#include <QPainter>

#include "ui/kit/symbol_icon.h"

SymbolButton::SymbolButton(const QString& symbol, int size, std::optional<ThemeColor> color, int padding,
                           QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size), padding_(padding), color_(std::move(color)) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() reads size_ and padding_, which are already set here: 16 with padding 4 gives 24
    // by 24.
    setFixedSize(sizeHint());
}

void SymbolButton::setSymbol(const QString& symbol, std::optional<ThemeColor> color) {
    symbol_ = symbol;
    color_ = std::move(color);
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QColor tint = color_ ? color_->ink(*this) : palette().color(QPalette::WindowText);
    // Disabled and pressed share one halving, so a button that is both is not dimmed twice.
    if (!isEnabled() || isDown()) tint.setAlphaF(tint.alphaF() / 2);
    QPainter painter(this);
    const QPixmap pixmap = symbolPixmap(symbol_, size_, tint, devicePixelRatioF());
    if (!pixmap.isNull()) painter.drawPixmap(padding_, padding_, pixmap);
}
