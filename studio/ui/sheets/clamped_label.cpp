#include "ui/sheets/clamped_label.h"

#include <QPainter>
#include <QTextLayout>

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(maxLines) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedLabel::linesFor(int width) const {
    QStringList lines;
    if (width <= 0) return lines;
    QTextLayout layout(text_, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines_ - 1) {
            const QString rest = text_.mid(line.textStart());
            lines.append(fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedLabel::shownLines() const { return linesFor(width()); }

int ClampedLabel::heightForWidth(int width) const {
    return int(std::max<qsizetype>(linesFor(width).size(), 1)) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const { return {200, heightForWidth(200)}; }

QSize ClampedLabel::minimumSizeHint() const { return {40, fontMetrics().lineSpacing()}; }

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fontMetrics().lineSpacing();
    }
}
