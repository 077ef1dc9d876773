/*
 * Shows one line of text, cut with an ellipsis where the widget is too narrow. measure() caches
 * the whole line's size when the text or font changes, and the size hints and the resize check
 * rely on that cache, while painting elides the line afresh at the current width. Changes of text,
 * font, elide mode or fit all lead to updateToolTip(), the one place that sets elided_.
 */
#include "ui/kit/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/kit/script_lines.h"
#include "ui/kit/verbatim_text.h"

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QFrame(parent) {
    // The preferred width may shrink to the minimum hint, while the height stays at the hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    text_ = text;
    setAccessibleName(text);
    measure();
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    measure();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    updateToolTip();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

// Line breaks would make a second line; they show as spaces.
QString ElidedLabel::line() const { return QString(text_).replace(u'\n', u' '); }

QString ElidedLabel::shown() const { return fontMetrics().elidedText(line(), mode_, contentsRect().width()); }

bool ElidedLabel::isElided() const { return shown() != line(); }

QSize ElidedLabel::sizeHint() const {
    return QSize(lineWidth_, lineHeight_).grownBy(contentsMargins());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for the ellipsis alone, so a layout can squeeze the text away; the height matches
    // sizeHint(), so a cut line is as high as a whole one.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), lineHeight_)
        .grownBy(contentsMargins());
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The active colours are used in an inactive window too, so the text does not change when the
    // window loses focus.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment_) | Qt::TextSingleLine, shown());
}

// Shaping the line again is needed only where the width crosses the line's own.
void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if ((contentsRect().width() < lineWidth_) != elided_) updateToolTip();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) measure();
}

void ElidedLabel::measure() {
    // Rounded up: the whole-pixel advance may fall short of the text's real width, which elidedText() would cut.
    const QString whole = line();
    lineWidth_ = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(whole)));
    lineHeight_ = fontMetrics().height();
    // Taking the larger height means the script's own can raise the line but never lower it.
    if (!ScriptLines::baseLettersOnly(whole)) lineHeight_ = std::max(lineHeight_, ScriptLines::heightOf(whole, font()));
    // Both size hints depend on the values just measured, so the layout must be told to ask for
    // them again.
    updateGeometry();
    updateToolTip();
}

void ElidedLabel::updateToolTip() {
    elided_ = isElided();
    setToolTip(elided_ ? Verbatim::toolTip(text_) : QString());
}
