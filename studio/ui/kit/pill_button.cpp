/*
 * Draws a capsule-shaped button whose content is made of child widgets in a row layout, while the
 * capsule behind them is painted here from the style. Fill and stroke of a prominent style derive
 * from its tint, and that tint is also set as the button's foreground, so a new style has to go
 * through setPillStyle to reach both the painting and the content.
 */
#include "ui/kit/pill_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/foreground.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"

namespace {

constexpr int kHeight = 26;

ThemeColor withOpacity(ThemeColor color, qreal opacity) {
    // Multiplied rather than replaced, so a tint that is already translucent stays proportionally
    // so: 0.5 at 0.12 gives 0.06.
    color.opacity *= opacity;
    return color;
}

}  // namespace

ThemeColor TopBarPillStyle::tint() const {
    if (!isProminent) return NamedColor::primary;
    return accent.value_or(ThemeColor(NamedColor::brand));
}

ThemeColor TopBarPillStyle::fill() const {
    return isProminent ? withOpacity(tint(), 0.12) : ThemeColor(NamedColor::controlBackground);
}

ThemeColor TopBarPillStyle::stroke() const {
    return isProminent ? withOpacity(tint(), 0.35) : ThemeColor(NamedColor::secondary, 0.18);
}

PillButton::PillButton(TopBarPillStyle style, QWidget* parent) : QPushButton(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(10, 4, 10, 4);
    row_->setSpacing(5);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setPillStyle(std::move(style));
}

void PillButton::setPillStyle(TopBarPillStyle style) {
    style_ = std::move(style);
    setForeground(*this, style_.tint());
    update();
}

void PillButton::setSpacing(int spacing) { row_->setSpacing(spacing); }

SymbolView* PillButton::addSymbol(const QString& symbol, int size, std::optional<ThemeColor> color) {
    auto* view = new SymbolView(symbol, size, std::move(color));
    addWidget(view);
    return view;
}

QLabel* PillButton::addText(const QString& text, FontRole font) {
    QLabel* label = Verbatim::label(text);
    label->setFont(font.font());
    addWidget(label);
    return label;
}

void PillButton::addWidget(QWidget* widget) {
    // A child that accepted the press itself would keep it from the button beneath.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(widget, 0, Qt::AlignVCenter);
    updateGeometry();
}

// Measured from the row, margins included, because the content is child widgets and not the
// button's own text and icon.
QSize PillButton::sizeHint() const { return {row_->sizeHint().width(), kHeight}; }

void PillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    // Half a point in on each side keeps the 1-wide stroke inside the widget: at height 26 the
    // capsule is 25 high with a radius of 12.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, style_.fill().resolve(*this));
    if (isDown()) painter.fillPath(path, ThemeColor(NamedColor::primary, 0.08).resolve(*this));
    painter.setPen(QPen(style_.stroke().resolve(*this), 1));
    painter.drawPath(path);
}
