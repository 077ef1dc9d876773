/*
 * Builds small symbol-and-text rows, each returned without a parent, so the caller has to place it
 * in a layout or otherwise own it.
 */
#include "ui/pages/page_widgets.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"

namespace PageWidgets {

QWidget* labelled(const QString& symbol, const QString& text, FontRole font, ThemeColor color) {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // An empty symbol adds no widget, so no gap precedes the text; otherwise the symbol is one
    // larger than the font, 13 for a size of 12.
    if (!symbol.isEmpty()) row->addWidget(new SymbolView(symbol, int(font.size) + 1, color));
    row->addWidget(styledLabel(text, font, color));
    return widget;
}

QWidget* footer(const QString& symbol, const QString& text) {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SymbolView(symbol, 12, NamedColor::secondary), 0, Qt::AlignTop);
    QLabel* label = wrappedLabel(text, TextStyle::caption, NamedColor::secondary);
    // The stretch gives the text the remaining width to wrap in.
    row->addWidget(label, 1);
    return widget;
}

}  // namespace PageWidgets
