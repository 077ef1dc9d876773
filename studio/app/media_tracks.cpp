/*
 * Counts a media file's video and audio streams from the stream headers, without decoding it for
 * playback.
 */
#include "app/media_tracks.h"

#include <QFile>
#include <memory>

#include "audio/audio_file_error.h"

extern "C" {
#include <libavformat/avformat.h>
}

MediaTracks MediaTracks::of(const QString& path) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(opened, nullptr) < 0) {
        // Needed when the open succeeded but the stream search failed; a failed open has already
        // left the pointer null, which this call accepts.
        avformat_close_input(&opened);
        throw AudioFileError(QStringLiteral("Could not open the media file %1.").arg(path));
    }
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        opened, [](AVFormatContext* f) { avformat_close_input(&f); });
    MediaTracks tracks;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVMediaType type = format->streams[i]->codecpar->codec_type;
        // The comparison adds 1 or 0, so subtitle and data streams count in neither total.
        tracks.video += type == AVMEDIA_TYPE_VIDEO;
        tracks.audio += type == AVMEDIA_TYPE_AUDIO;
    }
    return tracks;
}
