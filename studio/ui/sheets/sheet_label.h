// A label of the sheets in a font role and a named colour, its text shown verbatim.
#pragma once

#include <QString>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class QLabel;

QLabel* sheetLabel(const QString& text, FontRole font, ThemeColor color = NamedColor::primary);
