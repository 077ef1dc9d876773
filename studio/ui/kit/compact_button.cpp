#include "ui/kit/compact_button.h"

#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit/font_role.h"

namespace {

// Padding around the content, in points: beside it and above and below it.
QSize padding(ControlSize size) { return size == ControlSize::small ? QSize(8, 3) : QSize(6, 1); }

// A script drawn in a taller fallback font, such as Burmese, needs more than the font's own height.
int lineHeight(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return std::max(QFontMetrics(font).height(), line.isValid() ? int(std::ceil(line.height())) : 0);
}

}  // namespace

CompactButton::CompactButton(ControlSize size, const QString& text, QWidget* parent)
    : QPushButton(text, parent), size_(size) {
    setFont((size == ControlSize::small ? TextStyle::caption : systemFont(9)).font());
    setAutoDefault(false);
}

QSize CompactButton::sizeHint() const {
    const QString shown = QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    int width = shown.isEmpty() ? 0 : fontMetrics().horizontalAdvance(shown);
    int height = lineHeight(shown, font());
    if (!icon().isNull()) {
        width += iconSize().width() + (text().isEmpty() ? 0 : 4);
        height = std::max(height, iconSize().height());
    }
    // The bevel's frame takes one point on every side.
    return QSize(width, height) + 2 * padding(size_) + QSize(2, 2);
}

QSize CompactButton::minimumSizeHint() const { return sizeHint(); }
