/*
 * Creates preconfigured labels, buttons, rows and lines. They are returned without a parent, so
 * the caller takes them over, normally by adding them to a layout.
 */
#include "ui/editor/voice_column_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/kit/card_frame.h"
#include "ui/kit/foreground.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/verbatim_text.h"

namespace VoiceColumnWidgets {

QLabel* text(const QString& text, FontRole font, ThemeColor color, bool wrap) {
    return wrap ? wrappedLabel(text, font, color) : styledLabel(text, font, color);
}

// The text goes through Verbatim::actionText because a push button reads & as the mark of a
// shortcut key.
QPushButton* link(const QString& text, FontRole font, ThemeColor color, const QString& symbol) {
    auto* button = new QPushButton(Verbatim::actionText(text));
    button->setFlat(true);
    button->setFont(font.font());
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    setForeground(*button, color);
    // An empty name means no icon. Otherwise the icon is a square of the font's size, cut to a
    // whole number.
    if (!symbol.isEmpty()) {
        button->setIcon(symbolIcon(symbol, color));
        button->setIconSize(QSize(int(font.size), int(font.size)));
    }
    return button;
}

// Only the left widget stretches; the right one keeps its own width. Word wrap is switched on in
// the label passed in.
QHBoxLayout* spread(QWidget* left, QWidget* right) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The left side wraps rather than widen the column; long translations stay whole.
    if (auto* label = qobject_cast<QLabel*>(left)) label->setWordWrap(true);
    row->addWidget(left, 1);
    row->addWidget(right, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

QFrame* divider() {
    CardLook look;
    look.radius = 0;
    look.fill = NamedColor::separator;
    auto* line = new CardFrame(look);
    // Just the height is fixed; the width comes from the surrounding layout.
    line->setFixedHeight(1);
    return line;
}

}  // namespace VoiceColumnWidgets
