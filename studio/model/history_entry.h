// One row of the take history: a take with the project and segment that own it. Never persisted.
#pragma once

#include <QString>
#include <QUuid>

#include "model/audio_take.h"

struct HistoryEntry {
    AudioTake take{};
    QUuid projectID{};
    QString projectName{};
    QUuid segmentID{};
    QString segmentName{};
    bool isSelected = false;  // the take is its segment's selected take

    QUuid id() const { return take.id; }
    bool operator==(const HistoryEntry&) const = default;
};
