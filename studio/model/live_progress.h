// The latest progress of the running job, observed by the progress views. Main thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <optional>

#include "model/generation_update.h"

class LiveProgress : public QObject {
    Q_OBJECT

public:
    explicit LiveProgress(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<GenerationUpdate>& update() const { return update_; }
    const std::optional<QDateTime>& startedAt() const { return startedAt_; }

    // Every assignment notifies, also one that leaves the value as it was.
    void setUpdate(std::optional<GenerationUpdate> value);
    void setStartedAt(std::optional<QDateTime> value);

signals:
    // Before either property takes its new value.
    void aboutToChange();
    void updateChanged();
    void startedAtChanged();

private:
    std::optional<GenerationUpdate> update_;
    std::optional<QDateTime> startedAt_;
};
