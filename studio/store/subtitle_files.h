// The SRT and WebVTT files that go with exported audio, written as UTF-8 and atomically; an existing file of the
// same name is replaced. Runs on any thread.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/subtitle_cue.h"

struct SubtitleFiles {
    // The files that were written; a file that could not be written has no path.
    std::optional<QString> srt{};
    std::optional<QString> vtt{};

    bool complete() const { return srt && vtt; }

    // base + ".srt" and base + ".vtt".
    static SubtitleFiles write(const QString& base, const std::vector<SubtitleCue>& cues);
};
