// The labels the sheets are made of: a text shown verbatim in a font role and a colour of the theme.
#pragma once

#include <QString>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class QLabel;

namespace SheetText {

// wrap: the text breaks into as many lines as the width needs.
QLabel* label(const QString& text, FontRole font, ThemeColor color = NamedColor::primary, bool wrap = false);

}  // namespace SheetText
