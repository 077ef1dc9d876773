// The caption of a project's waveform video.
#pragma once

#include <QString>

#include "model/voice_project.h"

// The texts of all the project's segments, as written, joined with single spaces; the renderer drops pause tags.
QString videoCaption(const VoiceProject& project);
