// The pieces the library pages share: their footers and symbol-and-text labels.
#pragma once

#include <QString>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class QWidget;

namespace PageWidgets {

// A symbol followed by a text, both in the colour.
QWidget* labelled(const QString& symbol, const QString& text, FontRole font, ThemeColor color);
// The caption at the foot of a page: a symbol and a wrapping sentence in the secondary colour.
QWidget* footer(const QString& symbol, const QString& text);

}  // namespace PageWidgets
