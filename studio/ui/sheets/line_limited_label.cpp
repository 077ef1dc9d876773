/*
 * Breaks the stored text into lines itself and hands QLabel the result joined by newlines. A new
 * text, size or font leads to refit(), which starts from the full text each time, so an earlier
 * cut is never cut again.
 */
#include "ui/sheets/line_limited_label.h"

#include <QEvent>
#include <QTextLayout>

LineLimitedLabel::LineLimitedLabel(int lines, QWidget* parent) : QLabel(parent), lines_(lines) {
    setTextFormat(Qt::PlainText);
    // The width comes from the layout; the lines are broken here, so that the height follows them.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LineLimitedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    setAccessibleName(text);
    refit();
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void LineLimitedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) refit();
}

void LineLimitedLabel::refit() {
    const int width = std::max(contentsRect().width(), 1);
    QString flat = full_;
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font());
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last permitted line takes the whole remainder, so elidedText() can see that there is
        // more: with two lines, the second pass finds one line stored and elides everything after
        // it.
        if (int(shown.size()) == lines_ - 1) {
            shown << fontMetrics().elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        shown << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QString text = shown.join(u'\n');
    if (text != this->text()) setText(text);
}
