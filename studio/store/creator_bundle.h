// Everything needed to publish a project in one folder: the joined voiceover as MP3, its SRT and WebVTT subtitles
// and a 16:9 waveform video, all named after the project. Runs on any thread, on copies; the store records it.
#pragma once

#include <QString>
#include <optional>

#include "model/local_library.h"
#include "model/voice_project.h"
#include "store/subtitle_files.h"

namespace CreatorBundle {

struct Outcome {
    // The complete sentence to show when there is no bundle.
    std::optional<QString> alert{};
    // Segments with a selected take, each one part of the voiceover.
    qint64 segments = 0;
    SubtitleFiles subtitles{};
    // The waveform video, when it was made.
    std::optional<QString> video{};
};

// Creates the folder with its parents and fills it. Once the MP3 is written there is a bundle: the subtitles and
// the video may fail without failing it.
Outcome make(const QString& folder, const VoiceProject& project, const LocalLibrary& library);

}  // namespace CreatorBundle
