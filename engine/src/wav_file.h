// The engine's WAV files: 16-bit PCM recordings in, one 16-bit mono file out.
#pragma once

#include <string>
#include <vector>

#include "output_file.h"

// Mono samples (the mean over each frame's channels of sample / 32768) and the file's rate; an
// empty list after one error line when the path is not a regular file, is unreadable, is not
// 16-bit PCM, holds no whole frame or has a rate outside 1 Hz to 1 MHz.
std::vector<float> load_wav_mono(const std::string& path, int& sample_rate);

// Writes a 44-byte header and the samples, limited to [-1, 1], scaled by 32767 and truncated (NaN
// as 0), as write_output_file places them.
FileWriteResult write_wav_mono(const std::string& path, const std::vector<float>& samples, int sample_rate);
