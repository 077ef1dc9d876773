/*
 * Breaks a text into a limited number of lines and draws them itself. linesFor is the one place
 * that decides breaks, heights and the cut; the height, the painting, the tooltip and shownLines
 * each call it anew, so they agree for the same width and nothing has to be kept in step.
 */
#include "ui/sheets/clamped_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "ui/kit/verbatim_text.h"

ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(maxLines) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and wrapped lines could be left
    // without room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    updateToolTip();
    update();
}

// A resize of a hidden label reaches it only once shown; the tooltip is brought up to date before it shows, too.
bool ClampedLabel::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::ToolTip) {
        updateToolTip();
    }
    return QWidget::event(event);
}

void ClampedLabel::updateToolTip() {
    const std::vector<Line> lines = linesFor(width());
    setToolTip(!lines.empty() && lines.back().cut ? Verbatim::toolTip(text_) : QString());
}

std::vector<ClampedLabel::Line> ClampedLabel::linesFor(int width) const {
    std::vector<Line> lines;
    // No width, no lines: callers then get an empty list, and heightForWidth falls back to one
    // line.
    if (width <= 0) return lines;
    QTextLayout layout(text_, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The line's own height takes in the fallback fonts its glyphs come from.
        const int height = std::max(int(std::ceil(line.height())), fontMetrics().lineSpacing());
        // The last line allowed takes all the text that is left, not just its own share, so that
        // the elision can tell whether more follows. With maxLines_ at 3 this is the third line,
        // when two are stored. simplified() turns line breaks in the rest into spaces.
        if (int(lines.size()) == maxLines_ - 1) {
            const QString rest = text_.mid(line.textStart()).simplified();
            const QString shown = fontMetrics().elidedText(rest, Qt::ElideRight, width);
            lines.push_back({shown, height, shown != rest});
            break;
        }
        // The space or line break at which the text wrapped belongs to this line and is trimmed
        // off.
        lines.push_back({text_.mid(line.textStart(), line.textLength()).trimmed(), height});
    }
    layout.endLayout();
    return lines;
}

QStringList ClampedLabel::shownLines() const {
    QStringList shown;
    for (const Line& line : linesFor(width())) shown << line.text;
    return shown;
}

int ClampedLabel::heightForWidth(int width) const {
    int height = 0;
    for (const Line& line : linesFor(width)) height += line.height;
    return std::max(height, fontMetrics().lineSpacing());
}

QSize ClampedLabel::sizeHint() const { return {200, heightForWidth(200)}; }

// Lets a layout squeeze the label to one line, well below its preferred height.
QSize ClampedLabel::minimumSizeHint() const { return {40, fontMetrics().lineSpacing()}; }

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    int y = 0;
    for (const Line& line : linesFor(width())) {
        // y adds up the same heights as heightForWidth, so the lines fill the height the layout
        // was asked for.
        painter.drawText(QRect(0, y, width(), line.height), Qt::AlignLeft | Qt::AlignVCenter, line.text);
        y += line.height;
    }
}
