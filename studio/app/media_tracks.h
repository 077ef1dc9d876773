// What a media file holds, read with FFmpeg's demuxer.
#pragma once

#include <QString>

struct MediaTracks {
    int video = 0;
    int audio = 0;

    // Throws AudioFileError when the file cannot be opened as media.
    static MediaTracks of(const QString& path);
};
