// The outcome of one successful job.
#pragma once

#include <QString>

struct GenerationResult {
    QString path;  // of the take, relative to the library: "Jobs/<job id>/take.wav"
    double duration = 0;
    // Over the spoken items whose synthesis time showed in the log, and their characters.
    double synthesisSeconds = 0;
    qint64 characters = 0;
    double totalSeconds = 0;  // from the job's start to its end
};
