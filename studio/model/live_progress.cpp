/*
 * Stores each new value between two signals, so a slot connected directly to aboutToChange still
 * reads the old one.
 */
#include "model/live_progress.h"

void LiveProgress::setUpdate(std::optional<GenerationUpdate> value) {
    emit aboutToChange();
    update_ = std::move(value);
    emit updateChanged();
}

void LiveProgress::setStartedAt(std::optional<QDateTime> value) {
    emit aboutToChange();
    startedAt_ = std::move(value);
    emit startedAtChanged();
}
