// Which of an export's files are on disk, asked of the file system each time a row is built. The audio of a take or
// a joined project is a file; a "separate" export or a creator bundle records its folder instead. Only a file can
// be played or turned into a video, while a folder is still there to be revealed.
#pragma once

struct ExportRecord;

struct ExportPresence {
    bool audioFile = false;
    bool audioFolder = false;
    bool subtitles = false;
    bool video = false;

    bool audioPresent() const { return audioFile || audioFolder; }
    bool operator==(const ExportPresence&) const = default;

    static ExportPresence of(const ExportRecord& record);
};
