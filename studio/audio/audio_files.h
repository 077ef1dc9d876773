// The audio-file work of the studio. Every operation writes a new destination (replacing a file of that name
// only once the new one is complete) and never changes its source; where there is nothing to do it copies the
// source. Failures throw VoiceError with a sentence for the user, or the file layer's own error unchanged
// (AudioFileError, std::system_error).
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "audio/audio_file_settings.h"

namespace AudioFiles {

// 16-bit little-endian mono linear PCM in RIFF WAVE at 48,000 Hz: every take and export the studio writes.
const AudioFileSettings& wavSettings();

// The file's duration in seconds.
double inspect(const QString& path);
// Digital silence of the given duration, at least 960 frames and at most 15 s.
void generateSilence(const QString& to, double duration);
// The 48 kHz mono sources in order, with a pause of silence (at most 2 s) between each two.
void join(const QStringList& sources, const QString& to, double pause = 0.25);
// The peak of each of count equal shares of the file, from every 16th frame of its first channel.
std::vector<float> waveform(const QString& path, int count = 100);

// A voice reference for the engine: the first 30 s of the recording as private 16 kHz mono 16-bit WAV.
// Returns its duration in seconds.
double reference(const QString& from, const QString& to);

// Tempo by rate (0.5 to 2) and pitch by cents (-2400 to 2400), each without changing the other.
void applyTimePitch(const QString& from, const QString& to, float rate, float pitchCents);
// Leading and trailing silence cut to 140 ms, inner silences of minSilenceDuration or more cut to 340 ms.
void trimSilence(const QString& from, const QString& to, float thresholdDB = -45, double minSilenceDuration = 0.6);
// The music looped under the voice, ducked while the voice speaks; as long as the voice.
void mixWithBGM(const QString& voiceURL, const QString& bgmURL, const QString& outputURL, float duckingDB = -12,
                float bgmBaseVolume = 0.2f);

// MP3 at 48 kHz mono, constant 192 kbit/s, of a 48 kHz mono file.
void mp3(const QString& from, const QString& to);

}  // namespace AudioFiles
