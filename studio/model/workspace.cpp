/*
 * Resolves the workspace's stored settings to usable values and converts the whole tree of records
 * to and from JSON. The effective getters leave the stored fields alone, so a value they reject is
 * still written back by toJson as it was. Projects, voices, jobs, exports and dictionary rules go
 * through shared record helpers, while the remaining settings are written directly.
 */
#include "model/workspace.h"

#include "model/json_records.h"

// Zero and negative counts fall back to 4 like a missing one, and there is no upper limit.
// VoiceJob, in contrast, uses its stored count unchanged.
qint64 Workspace::effectiveCpuThreads() const { return cpuThreads && *cpuThreads > 0 ? *cpuThreads : 4; }

qint64 Workspace::effectiveGpuLayers() const {
    if (useCPU) return 0;
    // Values outside 0 to 32 are replaced, not clamped to the nearest end: -1 and 40 both give 32,
    // while 0 is kept.
    return gpuLayers && *gpuLayers >= 0 && *gpuLayers <= 32 ? *gpuLayers : 32;
}

PerformancePreset Workspace::effectivePerformancePreset() const {
    if (!performancePreset) return PerformancePreset::balanced;
    // Falls back a second time for text that matches no known preset; the text itself stays in the
    // field.
    return PerformancePresetInfo::fromRawValue(*performancePreset).value_or(PerformancePreset::balanced);
}

MemoryProfile Workspace::effectiveMemoryProfile() const {
    if (!memoryProfile) return MemoryProfile::balanced;
    return MemoryProfileInfo::fromRawValue(*memoryProfile).value_or(MemoryProfile::balanced);
}

std::vector<PronunciationRule> Workspace::effectiveDictionary() const {
    // Tests presence, so an emptied dictionary returns no rules instead of bringing the built-in
    // ones back. The caller gets its own copy.
    return dictionary ? *dictionary : PronunciationRule::defaultRules();
}

QJsonObject Workspace::toJson() const {
    JsonWriter w;
    w.integer("schemaVersion", schemaVersion);
    w.value("projects", recordsToJson(projects)).value("voices", recordsToJson(voices));
    w.value("jobs", recordsToJson(jobs)).value("exports", recordsToJson(exports));
    if (selectedProject) w.uuid("selectedProject", *selectedProject);
    if (selectedSegment) w.uuid("selectedSegment", *selectedSegment);
    w.flag("useCPU", useCPU);
    if (cpuThreads) w.integer("cpuThreads", *cpuThreads);
    if (gpuLayers) w.integer("gpuLayers", *gpuLayers);
    if (memoryProfile) w.string("memoryProfile", *memoryProfile);
    if (performancePreset) w.string("performancePreset", *performancePreset);
    w.string("appearance", appearance);
    if (language) w.string("language", *language);
    w.flag("completedOnboarding", completedOnboarding);
    if (secondsPerCharacter) w.number("secondsPerCharacter", *secondsPerCharacter);
    // An empty list is written as well, since leaving it out would restore the built-in rules on
    // the next load.
    if (dictionary) w.value("dictionary", recordsToJson(*dictionary));
    if (autoCheckUpdates) w.flag("autoCheckUpdates", *autoCheckUpdates);
    if (ignoredUpdateVersion) w.string("ignoredUpdateVersion", *ignoredUpdateVersion);
    return w.object();
}

Workspace Workspace::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    // A missing language or autoCheckUpdates loads as unset, not as the member's default; the
    // effective getters then give "en" and true.
    return Workspace{
        .schemaVersion = r.integer("schemaVersion"),
        .projects = recordsFromJson<VoiceProject>(r.array("projects")),
        .voices = recordsFromJson<VoiceProfile>(r.array("voices")),
        .jobs = recordsFromJson<VoiceJob>(r.array("jobs")),
        .exports = recordsFromJson<ExportRecord>(r.array("exports")),
        .selectedProject = r.optionalUuid("selectedProject"),
        .selectedSegment = r.optionalUuid("selectedSegment"),
        .useCPU = r.flag("useCPU"),
        .cpuThreads = r.optionalInteger("cpuThreads"),
        .gpuLayers = r.optionalInteger("gpuLayers"),
        .memoryProfile = r.optionalString("memoryProfile"),
        .performancePreset = r.optionalString("performancePreset"),
        .appearance = r.string("appearance"),
        .language = r.optionalString("language"),
        .completedOnboarding = r.flag("completedOnboarding"),
        .secondsPerCharacter = r.optionalNumber("secondsPerCharacter"),
        .dictionary = optionalRecordsFromJson<PronunciationRule>(r, "dictionary"),
        .autoCheckUpdates = r.optionalFlag("autoCheckUpdates"),
        .ignoredUpdateVersion = r.optionalString("ignoredUpdateVersion"),
    };
}
