// One generated audio take of a segment.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

#include "model/quality.h"

struct AudioTake {
    QUuid id = QUuid::createUuid();
    QDateTime created = QDateTime::currentDateTimeUtc();
    QString path{};  // relative to the library folder
    double duration = 0;
    QString text{};
    std::optional<QUuid> voiceID{};
    QString delivery{};
    Quality quality = Quality::balanced;
    std::optional<double> generationSeconds{};
    std::optional<bool> favorite{};
    std::optional<double> speed{};
    std::optional<double> pitch{};  // semitones
    // The words as the user wrote them, before the dictionary respelled them for the engine: restoring the take
    // gives them back and its subtitles show them. Older files lack it, and text stands in.
    std::optional<QString> sourceText{};

    bool operator==(const AudioTake&) const = default;

    QJsonObject toJson() const;
    static AudioTake fromJson(const QJsonObject& object);
};
