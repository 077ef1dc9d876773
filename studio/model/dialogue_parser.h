// Reading a dialogue script, one speaker line after another.
#pragma once

#include <QString>
#include <vector>

#include "model/dialogue_line.h"

namespace DialogueParser {

// Lines open with "[Name]", "(Name)" (either optionally followed by a colon) or "Name:" with at most three
// words; a line without such a prefix continues the previous speaker, or opens a "Narrator" line.
std::vector<DialogueLine> parse(const QString& script);

}  // namespace DialogueParser
