// The icon themes: Breeze from /usr/share/icons with Adwaita as its fallback. Offscreen, Qt starts with no theme and
// only ":/icons" to search, so every mode installs them at start, for Qt's own dialogs as for the symbols.
#pragma once

#include <QString>

namespace IconTheme {

void install();
// The file of the icon with exactly this name, from the theme or else the fallback; empty when neither has it.
// Qt's own lookup would not do: it strips "-symbolic" and takes another picture of the first theme before it asks
// the fallback.
QString file(const QString& iconName);

}  // namespace IconTheme
