// How high a line of text is drawn: letters of some writing systems (Burmese, say) come from fallback fonts whose
// lines are taller than the font asked for.
#pragma once

#include <QFont>
#include <QString>

namespace ScriptLines {

// Latin, Greek, Cyrillic and Armenian letters come from the base fonts, as high as their lines.
constexpr char16_t firstTallerLetter = 0x0590;

// True when every letter comes from the base fonts. Cheap enough to ask of every text before measuring it.
bool baseLettersOnly(const QString& text);
// The height of the text laid out in that font as one line, rounded up.
int heightOf(const QString& text, const QFont& font);

}  // namespace ScriptLines
