// The studio's look: the Fusion style with a hand-built palette for each scheme. Qt 6.4 has no accent role, so the
// controls' tint is the brand colour in the Highlight and Link roles.
#pragma once

#include <QPalette>

#include "store/color_scheme.h"

namespace Theme {

QPalette palette(ColorScheme scheme);
// Fusion and the scheme's palette for the whole application, so both windows and every dialog follow it.
void apply(ColorScheme scheme);
// The scheme the platform's own palette suggests, as it was before the first apply().
ColorScheme platformScheme();

}  // namespace Theme
