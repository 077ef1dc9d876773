// The persisted root of the studio: every project, voice, job and export with the user's settings.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "model/export_record.h"
#include "model/memory_profile.h"
#include "model/performance_preset.h"
#include "model/pronunciation_rule.h"
#include "model/voice_job.h"
#include "model/voice_profile.h"
#include "model/voice_project.h"

struct Workspace {
    qint64 schemaVersion = 1;
    std::vector<VoiceProject> projects{};
    std::vector<VoiceProfile> voices{};
    std::vector<VoiceJob> jobs{};
    std::vector<ExportRecord> exports{};
    std::optional<QUuid> selectedProject{};
    std::optional<QUuid> selectedSegment{};
    bool useCPU = false;
    std::optional<qint64> cpuThreads{};
    std::optional<qint64> gpuLayers{};
    std::optional<QString> memoryProfile{};      // kept as text so that unknown values still load
    std::optional<QString> performancePreset{};  // likewise
    QString appearance = QStringLiteral("System");
    std::optional<QString> language = QStringLiteral("en");
    bool completedOnboarding = false;
    std::optional<double> secondsPerCharacter{};
    std::optional<std::vector<PronunciationRule>> dictionary{};  // absent: the built-in rules; empty: none
    std::optional<bool> autoCheckUpdates = true;
    std::optional<QString> ignoredUpdateVersion{};

    bool operator==(const Workspace&) const = default;

    qint64 effectiveCpuThreads() const;
    qint64 effectiveGpuLayers() const;
    PerformancePreset effectivePerformancePreset() const;
    MemoryProfile effectiveMemoryProfile() const;
    QString effectiveLanguage() const { return language.value_or(QStringLiteral("en")); }
    std::vector<PronunciationRule> effectiveDictionary() const;
    bool effectiveAutoCheckUpdates() const { return autoCheckUpdates.value_or(true); }

    QJsonObject toJson() const;
    // Reads the fields only; whether the schema version is one this studio understands is for the loader.
    static Workspace fromJson(const QJsonObject& object);
};
