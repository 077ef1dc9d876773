/*
 * Stores the language and performance choices in the workspace, and reads the colour scheme and
 * memory size for the views. A setter edits first, then saves, then notifies, so listeners read
 * the new values.
 */
#include <algorithm>

#include "model/memory_profile.h"
#include "store/studio_store.h"

void StudioStore::setLanguage(const QString& code) {
    editWorkspace([&](Workspace& w) { w.language = code; });
    save(true);
    // Every text read through tr() changes.
    notifyChanged();
}

namespace {

struct PresetSettings {
    qint64 cpuThreads;
    qint64 gpuLayers;
    MemoryProfile memoryProfile;
};

std::optional<PresetSettings> settings(PerformancePreset preset, qint64 cores) {
    switch (preset) {
        case PerformancePreset::eco: return PresetSettings{2, 16, MemoryProfile::conservation};
        // Four threads are the ceiling here and the floor for turbo: 8 cores give 4 and 8 threads,
        // 2 cores give 2 and 4.
        case PerformancePreset::balanced: return PresetSettings{std::min<qint64>(cores, 4), 32, MemoryProfile::balanced};
        case PerformancePreset::turbo: return PresetSettings{std::max<qint64>(cores, 4), 32, MemoryProfile::performance};
        case PerformancePreset::custom: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Custom records only the name, so the user's own values stay.
void StudioStore::setPerformancePreset(PerformancePreset preset) {
    editWorkspace([&](Workspace& w) { w.performancePreset = PerformancePresetInfo::rawValue(preset); });
    // Custom yields no settings and skips the block; the other presets also switch CPU-only mode
    // off.
    if (const auto chosen = settings(preset, platform_.system->activeCores())) {
        editWorkspace([](Workspace& w) { w.useCPU = false; });
        editWorkspace([&](Workspace& w) { w.cpuThreads = chosen->cpuThreads; });
        editWorkspace([&](Workspace& w) { w.gpuLayers = chosen->gpuLayers; });
        editWorkspace([&](Workspace& w) { w.memoryProfile = MemoryProfileInfo::rawValue(chosen->memoryProfile); });
    }
    save(true);
    notifyChanged();
}

std::optional<ColorScheme> StudioStore::colorScheme() const {
    if (workspace_.appearance == QStringLiteral("Light")) return ColorScheme::light;
    if (workspace_.appearance == QStringLiteral("Dark")) return ColorScheme::dark;
    // Any other stored value means no fixed scheme.
    return std::nullopt;
}

// The shift divides by 2^30 and drops the remainder, so 15.9 GiB reads as 15.
qint64 StudioStore::memoryGB() const { return qint64(platform_.system->physicalMemory() >> 30); }

void StudioStore::checkForUpdates(bool userInitiated) { updater_.checkForUpdates(userInitiated); }
