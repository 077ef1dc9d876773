/*
 * Turns one spoken part of a job into the engine's argument list, without the program name. text()
 * joins delivery and chunk, but arguments() does not call it: request.text goes in unchanged, so a
 * delivery must already be in front of it.
 */
#include "bridge/engine_command.h"

#include "model/text_util.h"

namespace EngineCommand {

namespace {

constexpr int stepLimit = 320;
constexpr int seedBase = 42;
constexpr qint64 highestGpuLayers = 31;

}  // namespace

QString text(const QString& delivery, const QString& chunk) {
    // Trimming only decides whether there is a delivery; it goes in untrimmed, so " calm" and "Hi"
    // give "( calm)Hi".
    if (TextUtil::trimmed(delivery).isEmpty()) return chunk;
    return u'(' + delivery + u')' + chunk;
}

QStringList arguments(const VoiceJob& job, const Request& request) {
    QStringList args{QStringLiteral("-t"),
                     request.text,
                     QStringLiteral("-o"),
                     request.output,
                     QStringLiteral("--steps"),
                     QString::number(stepLimit),
                     QStringLiteral("--timesteps"),
                     QString::number(QualityInfo::steps(job.quality)),
                     QStringLiteral("--seed"),
                     QString::number(seedBase + request.item),
                     QStringLiteral("--cfg"),
                     request.reference ? QStringLiteral("2.5") : QStringLiteral("2.0")};
    // The CPU setting wins over a layer count. A count outside 0 to 31, such as 32, adds no flag
    // instead of being clamped.
    if (job.cpu) {
        args << QStringLiteral("--cpu");
    } else if (job.gpuLayers && *job.gpuLayers >= 0 && *job.gpuLayers <= highestGpuLayers) {
        args << QStringLiteral("--n-gpu-layers") << QString::number(*job.gpuLayers);
    }
    if (request.reference) {
        // Without a transcript the recording goes alone, under a different flag.
        if (!job.transcript.isEmpty()) {
            args << QStringLiteral("--prompt-wav") << *request.reference << QStringLiteral("--prompt-text")
                 << job.transcript;
        } else {
            args << QStringLiteral("-r") << *request.reference;
        }
    }
    args << request.baseModel << request.acousticModel;
    return args;
}

}  // namespace EngineCommand
