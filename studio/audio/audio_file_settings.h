// The on-disk form of an audio file: what a writer creates and what a reader reports of its source.
#pragma once

#include <sndfile.h>

struct AudioFileSettings {
    int fileFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;  // libsndfile's container | sample-format word
    double sampleRate = 48000;
    int channelCount = 1;

    AudioFileSettings withSampleRate(double rate) const { return {fileFormat, rate, channelCount}; }
    AudioFileSettings withChannels(int count) const { return {fileFormat, sampleRate, count}; }
    bool operator==(const AudioFileSettings&) const = default;
};
