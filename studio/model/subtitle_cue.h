// One subtitle cue on the timeline of a project's joined audio.
#pragma once

#include <QString>
#include <QtGlobal>

struct SubtitleCue {
    qint64 index = 1;  // counts from 1; also the cue's identity
    double startTime = 0;  // seconds from the start of the joined audio
    double endTime = 0;
    QString text;

    bool operator==(const SubtitleCue&) const = default;
};
