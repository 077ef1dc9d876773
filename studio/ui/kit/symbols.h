// The symbol names the views use and where each one's artwork comes from: an icon of the Breeze or Adwaita theme,
// or a drawing of the project's own (the brand mark and the video shapes).
#pragma once

#include <QString>
#include <QStringList>

namespace Symbols {

// Every name the table knows.
QStringList names();
// The theme icon that stands for the symbol; empty for a drawn symbol or an unknown name.
QString themeIcon(const QString& symbol);
// The resource file of a drawn symbol; empty otherwise.
QString drawing(const QString& symbol);

// The brand mark in its rounded square, the application's icon; the same file is installed for the desktop.
inline const QString appIconFile = QStringLiteral(":/symbols/com.fennimar.voice.svg");

}  // namespace Symbols
