// Data shown as typed: names, scripts, alerts and notices never turn into markup or mnemonics.
#pragma once

#include <QString>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class QLabel;
class QWidget;

namespace Verbatim {

// A button or action text with every "&" doubled, so that none makes a mnemonic.
QString actionText(const QString& text);
// A label that never takes its text for rich text.
QLabel* label(const QString& text = {}, QWidget* parent = nullptr);
// The same in a font role and a colour of the theme; wrap: as many lines as the width needs.
QLabel* label(const QString& text, FontRole font, ThemeColor color = NamedColor::primary, bool wrap = false);
// A tooltip that Qt would take for rich text, escaped so that it shows as typed.
QString toolTip(const QString& text);

}  // namespace Verbatim
