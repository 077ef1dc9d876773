// One request to generate one take for one segment, holding everything the engine bridge needs as it was
// when the job was queued, plus the job's status and progress.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

#include "model/job_status.h"
#include "model/quality.h"

struct VoiceJob {
    QUuid id = QUuid::createUuid();  // also names the job's folder "Jobs/<id>"
    QUuid projectID{};
    QUuid segmentID{};
    QString projectName{};
    QString segmentName{};
    QString text{};  // normalised and passed through the dictionary
    QString delivery{};
    std::optional<QUuid> voiceID{};
    std::optional<QString> reference{};  // the voice's recording, relative to the library folder
    QString transcript{};
    Quality quality = Quality::balanced;
    bool cpu = false;
    std::optional<qint64> cpuThreads{};
    std::optional<qint64> gpuLayers{};
    JobStatus status = JobStatus::queued;
    QDateTime created = QDateTime::currentDateTimeUtc();
    QString message = QStringLiteral("Waiting in the local queue");
    qint64 completedParts = 0;
    qint64 totalParts = 1;
    std::optional<QString> output{};  // the finished take, relative to the library folder
    std::optional<QDateTime> startedAt{};
    std::optional<QDateTime> finishedAt{};
    std::optional<double> speed{};
    std::optional<double> pitch{};  // semitones
    std::optional<double> lufsTarget{};
    std::optional<bool> normalizeAudio{};
    // The segment's text as written (normalised), kept for the take's sourceText; absent in older files.
    std::optional<QString> sourceText{};

    bool operator==(const VoiceJob&) const = default;

    double effectiveSpeed() const { return speed.value_or(1.0); }
    double effectivePitch() const { return pitch.value_or(0.0); }
    double effectiveLufsTarget() const { return lufsTarget.value_or(-14.0); }
    bool isNormalizeAudioEnabled() const { return normalizeAudio.value_or(true); }
    // Stored counts are used unchanged: a job keeps exactly what it was queued with.
    qint64 effectiveCpuThreads() const { return cpuThreads.value_or(4); }
    qint64 effectiveGpuLayers() const { return cpu ? 0 : gpuLayers.value_or(32); }
    // The engine log, relative to the library folder.
    QString log() const;

    QJsonObject toJson() const;
    static VoiceJob fromJson(const QJsonObject& object);
};
