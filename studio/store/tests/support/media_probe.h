// A look at an audio or video file as libavformat reads it back, for the tests of exports and renders.
#pragma once

#include <QString>

// What libavformat finds in a file: the first audio and video tracks.
struct MediaProbe {
    QString audioCodec;  // libavcodec's short name: "mp3", "aac", "pcm_s16le"
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;  // of the decoded audio, without the encoder's delay and padding
    QString videoCodec;
    int width = 0;
    int height = 0;
};

MediaProbe probe(const QString& path);
