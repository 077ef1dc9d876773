/*
 * Looks up a record's paths on disk at the moment of the call; an optional path that is not set
 * counts as a file that is absent.
 */
#include "ui/pages/export_presence.h"

#include <QFileInfo>

#include "model/export_record.h"

namespace {

bool isFile(const std::optional<QString>& path) { return path && QFileInfo(*path).isFile(); }

}  // namespace

ExportPresence ExportPresence::of(const ExportRecord& record) {
    const QFileInfo audio(record.path);
    return {.audioFile = audio.isFile(),
            .audioFolder = audio.isDir(),
            .subtitles = isFile(record.srtPath),
            .video = isFile(record.videoPath)};
}
