// What the studio page counts over the selected project: its segments, their takes and their script characters.
#pragma once

#include <QtGlobal>

struct VoiceProject;

struct ProjectCounts {
    qsizetype segments = 0;
    qsizetype takes = 0;
    qsizetype characters = 0;

    // All zero without a project.
    static ProjectCounts of(const VoiceProject* project);
};
