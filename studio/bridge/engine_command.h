// The command line of one tonewright run.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "model/voice_job.h"

namespace EngineCommand {

// The chunk, prefixed with "(delivery)" when the job's delivery is more than white space.
QString text(const QString& delivery, const QString& chunk);

struct Request {
    QString text;
    QString output;
    int item = 0;                      // seeds the run: 42 + item
    std::optional<QString> reference;  // the voice recording's absolute path
    QString baseModel;
    QString acousticModel;
};

QStringList arguments(const VoiceJob& job, const Request& request);

}  // namespace EngineCommand
