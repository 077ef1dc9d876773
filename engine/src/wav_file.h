// The engine's WAV files: 16-bit PCM recordings in, one 16-bit mono file out.
#pragma once

#include <string>
#include <vector>

// Mono samples (the mean over each frame's channels of sample / 32768) and the file's rate; an
// empty list after one error line when the file is unreadable or not 16-bit PCM.
std::vector<float> load_wav_mono(const std::string& path, int& sample_rate);

enum class WavWriteResult { OK, CANNOT_CREATE, WRITE_FAILED };

// Writes a 44-byte header and the samples, limited to [-1, 1], scaled by 32767 and truncated (NaN
// as 0). The file appears under `path` only once it is complete.
WavWriteResult write_wav_mono(const std::string& path, const std::vector<float>& samples, int sample_rate);
