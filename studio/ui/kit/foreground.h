// Text in a named colour that follows the scheme: a palette set once would keep the colour of the scheme it was
// made in, so the colour is resolved again whenever the widget's palette changes.
#pragma once

#include "ui/kit/theme_color.h"

class QWidget;

// Sets the text roles of the widget's palette; disabled, the colour is drawn at half its opacity.
void setForeground(QWidget& widget, const ThemeColor& color);
