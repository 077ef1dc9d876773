// Inline pause tags such as "[pause 0.5s]" or "[pause: 1.2s]" in a segment's script.
#pragma once

#include <QString>
#include <vector>

#include "model/script_part.h"

namespace PauseTagParser {

inline constexpr double minimumPause = 0.05;
inline constexpr double maximumPause = 10;

// The tag pattern in ICU syntax, matched case-insensitively; group 1 holds the seconds.
const QString& pattern();

// The script as speech parts (trimmed, never empty) and pauses clamped to 0.05...10 s, in text order. A tag
// asking for 0 s is dropped; a script with no part besides such tags is one speech part holding all of it.
std::vector<ScriptPart> parse(const QString& text);

// The script with every tag replaced by one space, trimmed; inner white space is kept as it is.
QString cleanTextWithoutTags(const QString& text);

}  // namespace PauseTagParser
