#include "ui/kit/heading_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

namespace {

// A full stop, comma or closing mark that follows a letter without a space, where a break would part it from its word.
bool gluedMarkAt(const QString& text, int at) {
    if (at <= 0 || at >= text.size() || text.at(at - 1).isSpace()) return false;
    const QChar::Category category = text.at(at).category();
    return category == QChar::Punctuation_Other || category == QChar::Punctuation_Close ||
           category == QChar::Punctuation_FinalQuote;
}

}  // namespace

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

qreal HeadingLabel::layOut(QTextLayout& layout, int width) const {
    const QString& text = layout.text();
    // The text runs and aligns in its own direction, as a label's does: an Arabic heading from the right.
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const Qt::Alignment horizontal = QStyle::visualAlignment(direction, alignment()) & Qt::AlignHorizontal_Mask;
    QTextOption option(horizontal);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        while (gluedMarkAt(text, line.textStart() + line.textLength()) && line.textLength() > 1) {
            const int length = line.textLength();
            line.setLineWidth(line.naturalTextWidth() - 1);
            if (line.textLength() >= length) break;
        }
        // A line narrowed above still sits where the alignment puts it within the full width.
        const qreal slack = width - line.width();
        const qreal x = horizontal & Qt::AlignRight ? slack : horizontal & Qt::AlignHCenter ? slack / 2 : 0;
        line.setPosition({x, y});
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QStringList HeadingLabel::lines(int width) const {
    QTextLayout layout(text(), font(), this);
    layOut(layout, width);
    QStringList lines;
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        lines << text().mid(line.textStart(), line.textLength());
    }
    return lines;
}

int HeadingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    QTextLayout layout(text(), font(), this);
    const qreal height = layOut(layout, width - margins.left() - margins.right());
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

void HeadingLabel::paintEvent(QPaintEvent* event) {
    // The frame alone: the label's own drawing would wrap the text its own way.
    QFrame::paintEvent(event);
    const QRect area = contentsRect();
    QTextLayout layout(text(), font(), this);
    const qreal height = layOut(layout, area.width());
    const qreal slack = area.height() - height;
    const qreal top = alignment() & Qt::AlignTop ? 0 : alignment() & Qt::AlignBottom ? slack : slack / 2;
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    layout.draw(&painter, QPointF(area.left(), area.top() + top));
}
