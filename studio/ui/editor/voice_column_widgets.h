// The small pieces the inspector and the playback bar are made of: texts in a font and a named colour, link-style
// buttons and divider lines.
#pragma once

#include <QString>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace VoiceColumnWidgets {

// A verbatim label; word-wrapped when wrap is set.
QLabel* text(const QString& text, FontRole font, ThemeColor color = NamedColor::secondary, bool wrap = false);
// A borderless button whose text, and symbol when one is named, are drawn in the colour.
QPushButton* link(const QString& text, FontRole font, ThemeColor color = NamedColor::brand, const QString& symbol = {});
// left, a flexible space, right; a label on the left wraps when space is short.
QHBoxLayout* spread(QWidget* left, QWidget* right);
// A horizontal line in the separator colour.
QFrame* divider();

}  // namespace VoiceColumnWidgets
