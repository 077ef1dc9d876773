// One narration project: a script of segments with the voice and sound settings used for all of them.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/quality.h"
#include "model/segment.h"

struct VoiceProject {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Untitled narration");
    QDateTime modified = QDateTime::currentDateTimeUtc();
    std::optional<QUuid> voiceID{};  // absent: the model's own voice
    Quality quality = Quality::balanced;
    QString delivery{};
    double pause = 0.25;  // seconds between segments
    std::vector<Segment> segments = {Segment{}};
    std::optional<double> speed{};
    std::optional<double> pitch{};  // semitones
    std::optional<double> lufsTarget{};
    std::optional<bool> normalizeAudio{};
    std::optional<QString> bgmPath{};   // absolute, chosen by the user
    std::optional<double> bgmVolume{};  // linear gain
    std::optional<bool> bgmAutoDuck{};
    std::optional<bool> trimSilence{};

    bool operator==(const VoiceProject&) const = default;

    double effectiveSpeed() const { return speed.value_or(1.0); }
    double effectivePitch() const { return pitch.value_or(0.0); }
    double effectiveLufsTarget() const { return lufsTarget.value_or(-14.0); }
    bool isNormalizeAudioEnabled() const { return normalizeAudio.value_or(true); }
    double effectiveBgmVolume() const { return bgmVolume.value_or(0.2); }
    bool isBgmAutoDuckEnabled() const { return bgmAutoDuck.value_or(true); }
    bool isTrimSilenceEnabled() const { return trimSilence.value_or(false); }

    // The demo project added to a workspace that has none.
    static VoiceProject sampleProject();

    QJsonObject toJson() const;
    static VoiceProject fromJson(const QJsonObject& object);
};
