// Data shown as typed: names, scripts, alerts and notices never turn into markup or mnemonics.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace Verbatim {

// A button or action text with every "&" doubled, so that none makes a mnemonic.
QString actionText(const QString& text);
// A label that never takes its text for rich text.
QLabel* label(const QString& text = {}, QWidget* parent = nullptr);
// A tooltip that Qt would take for rich text, escaped so that it shows as typed.
QString toolTip(const QString& text);

}  // namespace Verbatim
