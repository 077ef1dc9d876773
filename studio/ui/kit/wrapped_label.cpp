/*
 * Keeps the heights QLabel works out for each width, and drops them together once the text or font
 * differs from what they were measured with.
 */
#include "ui/kit/wrapped_label.h"

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Set before the text, so that markup in it is never interpreted.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
}

int WrappedLabel::heightForWidth(int width) const {
    if (text() != measuredText_ || font() != measuredFont_) {
        measuredText_ = text();
        measuredFont_ = font();
        heights_.clear();
    }
    if (const auto known = heights_.constFind(width); known != heights_.cend()) return *known;
    const int height = QLabel::heightForWidth(width);
    heights_.insert(width, height);
    return height;
}
