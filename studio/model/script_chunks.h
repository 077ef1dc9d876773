// Cutting one text to speak into engine-sized chunks.
#pragma once

#include <QString>
#include <vector>

namespace ScriptChunks {

inline constexpr qsizetype defaultLimit = 180;

// Words (runs of non-white-space characters) packed greedily into chunks of at most limit user-perceived
// characters, joined by single spaces; a word longer than the limit is cut into chunks of its own. The limit
// must be at least 1.
std::vector<QString> split(const QString& text, qsizetype limit = defaultLimit);

}  // namespace ScriptChunks
