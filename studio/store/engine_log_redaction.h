// The engine echoes the text it speaks and the voice's transcript in its log header. Logs that leave the machine
// carry neither.
#pragma once

#include <QString>

namespace EngineLogRedaction {

// The log with the value of every "  Text:" and "  Prompt text:" line replaced by "[removed]". The engine echoes
// each value escaped on a line of its own, so the line's form alone finds it, whatever the job's text was.
QString redacted(const QString& log);

}  // namespace EngineLogRedaction
