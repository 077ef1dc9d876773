/*
 * Paints a filled button by hand while its text and icon stay in QPushButton, so the usual setters
 * keep working. Both sizeHint and paintEvent read the text through label() and use the same symbol
 * size and gap, so a change to one measurement has to be made in the other too.
 */
#include "ui/kit/prominent_button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/contrast.h"
#include "ui/kit/font_role.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/verbatim_text.h"

namespace {

constexpr int kSymbolSize = 14;
constexpr int kGap = 6;
constexpr QMargins kPadding{14, 6, 14, 6};

QPixmap recoloured(QPixmap pixmap, const QColor& color) {
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's alpha and replaces its colour, so the symbol's shape survives
    // the fill.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

}  // namespace

ProminentButton::ProminentButton(const QString& text, const QString& symbol, ThemeColor tint, QWidget* parent)
    : QPushButton(Verbatim::actionText(text), parent), tint_(std::move(tint)) {
    setFont(TextStyle::body.weighted(QFont::DemiBold).font());
    setCursor(Qt::PointingHandCursor);
    // In a dialog push buttons are auto-default, and Return could then press this one without
    // setDefault(true).
    setAutoDefault(false);
    setIconSize({kSymbolSize, kSymbolSize});
    if (!symbol.isEmpty()) setIcon(symbolIcon(symbol, NamedColor::white));
}

QColor ProminentButton::fill(const ThemeColor& tint, ColorScheme scheme) {
    return readableOn(tint.resolve(scheme), Qt::white, 4.5);
}

QString ProminentButton::label() const {
    QString shown = text();
    // A doubled ampersand is how a button's text holds a literal one: "A && B" is measured and
    // painted as "A & B".
    return shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QSize ProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(label());
    // The gap counts only between a symbol and a text. A text 60 wide with a symbol needs 60 + 14
    // + 6, and 28 of padding makes 108.
    if (!icon().isNull()) width += kSymbolSize + (label().isEmpty() ? 0 : kGap);
    const int height = std::max(metrics.height(), kSymbolSize);
    return {width + kPadding.left() + kPadding.right(), height + kPadding.top() + kPadding.bottom()};
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = isEnabled() ? ProminentButton::fill(tint_, schemeOf(*this))
                              : ThemeColor(NamedColor::secondary, 0.18).resolve(*this);
    if (isDown()) fill = fill.darker(115);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // A gradient of one colour: Qt 6.4 spreads a large opaque solid fill over the global thread pool, and painting
    // would wait while background work holds every thread of it.
    QLinearGradient flat(0, 0, 0, height());
    flat.setColorAt(0, fill);
    flat.setColorAt(1, fill);
    painter.fillPath(shape, flat);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Link), 2));
        painter.drawPath(shape);
    }
    const QColor ink = isEnabled() ? QColor(Qt::white) : ThemeColor(NamedColor::secondary).resolve(*this);
    const QFontMetrics metrics(font());
    const QString text = label();
    const int symbolWidth = icon().isNull() ? 0 : kSymbolSize + (text.isEmpty() ? 0 : kGap);
    // Capped at the button's width so that x never turns negative: content of 150 in a button of
    // 120 starts at 0 and its text is elided.
    const int contentWidth = std::min(symbolWidth + metrics.horizontalAdvance(text), width());
    int x = (width() - contentWidth) / 2;
    if (!icon().isNull()) {
        const QPixmap symbol = icon().pixmap(QSize(kSymbolSize, kSymbolSize), devicePixelRatioF());
        // The icon was made in white for the enabled fill, so a disabled button recolours it to
        // match its grey label.
        painter.drawPixmap(x, (height() - kSymbolSize) / 2, isEnabled() ? symbol : recoloured(symbol, ink));
        x += symbolWidth;
    }
    painter.setPen(ink);
    // The text may run into half of the right padding before it is elided. At the hinted width of
    // 108 it starts at 34 and has 67 for its 60.
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, width() - x - kPadding.right() / 2));
}
