// Follows one engine run in the job's log file and turns the engine's lines into the phase of the running part.
// Shared between the progress ticker and the job's worker thread; every read and every poll holds its lock.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "model/generation_phase.h"

class EngineLogTail {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // The base model layers whose loading the engine reports.
    static constexpr int layerCount = 28;

    // Reads the file from offset on: the position where this run's lines begin.
    EngineLogTail(QString url, quint64 offset, Clock clock = std::chrono::steady_clock::now);

    // Reads what the file holds beyond the offset and recognises every complete line. Never fails: a file that
    // cannot be opened or read leaves everything as it was.
    void poll();

    GenerationPhase phase() const;
    double loadFraction() const;
    TimePoint phaseStart() const;
    // Seconds from the start of synthesis to its end (or to now while it runs); nothing before it starts.
    std::optional<double> synthesisSeconds() const;

private:
    void recognise(const QString& line);
    void moveTo(GenerationPhase next);

    mutable std::mutex lock_;
    const QString url_;
    const Clock clock_;
    quint64 offset_;
    QByteArray buffer_;
    GenerationPhase phase_ = GenerationPhase::starting;
    double loadFraction_ = 0;
    TimePoint phaseStart_;
    std::optional<TimePoint> synthesisStart_;
    std::optional<TimePoint> synthesisEnd_;
};
