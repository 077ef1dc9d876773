// Subtitles for exported audio, as SRT or WebVTT text: a project's joined export, or cues made by the caller.
#pragma once

#include <QString>
#include <vector>

#include "model/subtitle_cue.h"

struct VoiceProject;

namespace SubtitleGenerator {

// One cue per segment whose selected take has a positive duration and whose text is not only pause tags, timed
// on the joined audio: every selected take in segment order, the project's pause (capped as the joiner caps
// it) between them.
std::vector<SubtitleCue> cues(const VoiceProject& project);
// The words of a script as a cue shows them: pause tags replaced by a space, trimmed, no blank lines.
QString cueText(const QString& script);

// "hh:mm:ss,mmm" and "hh:mm:ss.mmm"; a negative or not-a-number time reads as zero.
QString formatSRTTime(double seconds);
QString formatVTTTime(double seconds);

QString generateSRT(const VoiceProject& project);
QString generateVTT(const VoiceProject& project);
QString generateSRT(const std::vector<SubtitleCue>& cues);
// Cue text escapes "&", "<" and ">", which players would otherwise read as markup or a timing arrow.
QString generateVTT(const std::vector<SubtitleCue>& cues);

}  // namespace SubtitleGenerator
