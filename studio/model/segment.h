// One piece of a project's script with the takes generated for it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/audio_take.h"

struct PronunciationRule;
struct VoiceProject;

struct Segment {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Opening");
    QString text{};  // may hold pause tags
    // Implicitly shared: a copy of the workspace for saving shares the takes until one side changes them.
    QList<AudioTake> takes{};
    std::optional<QUuid> selectedTakeID{};
    std::optional<double> speed{};
    std::optional<double> pitch{};  // semitones

    bool operator==(const Segment&) const = default;

    double effectiveSpeed() const { return speed.value_or(1.0); }
    double effectivePitch() const { return pitch.value_or(0.0); }

    // The take named by selectedTakeID; nothing when that id is absent or dangling.
    std::optional<AudioTake> selectedTake() const;

    // Whether the selected take is what a new job for this segment would produce now: the same voice and
    // delivery, the segment's text after normalisation and the dictionary, and the speed and pitch the job
    // would take (the segment's own, else the project's).
    bool isCurrent(const VoiceProject& project, const std::vector<PronunciationRule>& dictionary) const;

    QJsonObject toJson() const;
    static Segment fromJson(const QJsonObject& object);
};
