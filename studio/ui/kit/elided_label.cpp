#include "ui/kit/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/verbatim_text.h"

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QFrame(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    updateToolTip();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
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
    // Rounded up: the whole-pixel advance may fall short of the text's real width, which elidedText() would cut.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(line())));
    return QSize(width, fontMetrics().height()).grownBy(contentsMargins());
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height())
        .grownBy(contentsMargins());
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment_) | Qt::TextSingleLine, shown());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateToolTip();
    }
}

void ElidedLabel::updateToolTip() { setToolTip(isElided() ? Verbatim::toolTip(text_) : QString()); }
