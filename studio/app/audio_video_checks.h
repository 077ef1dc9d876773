// The offline audio processing and the waveform video on generated fixtures: silence, time and pitch, loudness,
// the video with its two tracks, trimming and background music.
#pragma once

#include "app/check_list.h"
#include "model/local_library.h"

namespace AudioVideoChecks {

// Writes "test-audio-fixture.wav", which the waveform video reads.
void silenceTimePitchLoudness(const LocalLibrary& library, CheckList& list);
void waveformVideo(const LocalLibrary& library, CheckList& list);
void trimmingAndMixing(const LocalLibrary& library, CheckList& list);

}  // namespace AudioVideoChecks
