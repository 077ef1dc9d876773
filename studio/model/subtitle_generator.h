// Subtitles for a project's joined export, as SRT or WebVTT text.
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

// "hh:mm:ss,mmm" and "hh:mm:ss.mmm"; a negative or not-a-number time reads as zero.
QString formatSRTTime(double seconds);
QString formatVTTTime(double seconds);

QString generateSRT(const VoiceProject& project);
QString generateVTT(const VoiceProject& project);

}  // namespace SubtitleGenerator
