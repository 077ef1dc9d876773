/*
 * Checks how the whole workspace is saved and loaded, and how its effective getters turn stored
 * settings into usable ones. Eight keys are required, and one bad value inside a nested project
 * makes the whole load fail. Optional settings stay absent after loading, so a default is worked
 * out when it is asked for and is not written back to the file. The getters also replace unusable
 * hardware counts and unknown preset names, while the stored fields keep what was read.
 */
#include "model/workspace.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "model/json_codec.h"
#include "model/synthesis_device.h"

namespace {

QJsonObject parse(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// Holds the eight required keys and nothing else. Tests add, remove or change one part of it, so a
// failure points to that part.
const char* const kRequiredOnly = R"({"schemaVersion": 1, "projects": [], "voices": [], "jobs": [], "exports": [],
    "useCPU": false, "appearance": "System", "completedOnboarding": false})";

Workspace withHardware(bool useCPU, std::optional<qint64> threads, std::optional<qint64> layers) {
    Workspace w;
    w.useCPU = useCPU;
    w.cpuThreads = threads;
    w.gpuLayers = layers;
    return w;
}

TEST(Workspace, DefaultEncodesTheTenKeysAndRoundTrips) {
    const QJsonObject json = Workspace().toJson();
    // Ten keys are the eight required ones plus language and autoCheckUpdates, which have values
    // in a new workspace but are optional in a file.
    EXPECT_EQ(json.keys(), QStringList({"appearance", "autoCheckUpdates", "completedOnboarding", "exports", "jobs",
                                        "language", "projects", "schemaVersion", "useCPU", "voices"}));
    EXPECT_EQ(Workspace::fromJson(json), Workspace());
}

TEST(Workspace, FullWorkspaceRoundTrips) {
    Workspace w;
    // The sample project must have at least two segments, since the selection below uses the
    // second one.
    w.projects = {VoiceProject::sampleProject(), VoiceProject()};
    w.voices = {VoiceProfile{.name = "V", .reference = "Voices/v.wav", .duration = 9}};
    w.jobs = {VoiceJob{.projectID = w.projects[0].id,
                       .segmentID = w.projects[0].segments[0].id,
                       .text = "t",
                       .cpuThreads = 8,
                       .gpuLayers = 0}};
    w.exports = {ExportRecord{.name = "a.wav", .format = "WAV", .path = "/tmp/a.wav", .srtPath = "/tmp/a.srt"}};
    w.selectedProject = w.projects[0].id;
    w.selectedSegment = w.projects[0].segments[1].id;
    w.useCPU = true;
    w.cpuThreads = 6;
    w.gpuLayers = 12;
    w.memoryProfile = "Performance";
    w.performancePreset = "Turbo";
    w.appearance = "Dark";
    w.language = "my";
    w.completedOnboarding = true;
    w.secondsPerCharacter = 0.085;
    // The dollar sign and the backslash check that JSON escaping gives back the rule's text
    // unchanged.
    w.dictionary = std::vector<PronunciationRule>{PronunciationRule{.word = "$1", .replacement = "\\x"}};
    w.autoCheckUpdates = false;
    w.ignoredUpdateVersion = "1.2.0";
    // Goes through JSON bytes, so nested lists, ids, dates and fractions are compared after being
    // written as text.
    EXPECT_EQ(Workspace::fromJson(parse(QJsonDocument(w.toJson()).toJson())), w);
}

TEST(Workspace, FileWithRequiredKeysOnlyLeavesOptionalsAbsent) {
    const Workspace w = Workspace::fromJson(parse(kRequiredOnly));
    // Each operand is an optional, so this tests presence and not value. An autoCheckUpdates
    // holding false would count as present.
    EXPECT_FALSE(w.language || w.autoCheckUpdates || w.dictionary || w.cpuThreads || w.selectedProject);
    EXPECT_EQ(w.effectiveLanguage(), "en");
    EXPECT_TRUE(w.effectiveAutoCheckUpdates());
    EXPECT_EQ(w.effectiveDictionary(), PronunciationRule::defaultRules());
    EXPECT_EQ(w.effectiveDictionary().size(), 12u);
    EXPECT_EQ(w.effectiveCpuThreads(), 4);
    EXPECT_EQ(w.effectiveGpuLayers(), 32);
    // Still eight keys after the getters have supplied their defaults, so reading a setting does
    // not store it.
    EXPECT_EQ(w.toJson().size(), 8);
}

TEST(Workspace, MissingOrMistypedRequiredKeysFail) {
    for (const char* key : {"appearance", "useCPU", "schemaVersion", "projects", "completedOnboarding"}) {
        QJsonObject object = parse(kRequiredOnly);
        object.remove(key);
        EXPECT_THROW(Workspace::fromJson(object), JsonDecodingError) << key;
    }
    QJsonObject mistyped = parse(kRequiredOnly);
    // An object where an array belongs is an error and is not taken as an empty list, which would
    // lose the jobs at the next save.
    mistyped["jobs"] = QJsonObject();
    EXPECT_THROW(Workspace::fromJson(mistyped), JsonDecodingError);
    QJsonObject badProject = parse(kRequiredOnly);
    QJsonObject project = VoiceProject().toJson();
    // The project is complete apart from this one value, so the error can only come from inside
    // the list.
    project["quality"] = "balanced";
    badProject["projects"] = QJsonArray{project};
    EXPECT_THROW(Workspace::fromJson(badProject), JsonDecodingError);
}

TEST(Workspace, UnknownKeysAreDroppedAndOtherSchemaVersionsStillDecode) {
    QJsonObject object = parse(kRequiredOnly);
    object["futureSetting"] = 3;
    object["schemaVersion"] = 2;
    const Workspace w = Workspace::fromJson(object);
    // The version is kept as read and does not stop the load. The unknown key is lost once the
    // workspace is written again.
    EXPECT_EQ(w.schemaVersion, 2);
    EXPECT_FALSE(w.toJson().contains("futureSetting"));
}

TEST(Workspace, EffectiveHardwareCounts) {
    struct Case {
        bool useCPU;
        std::optional<qint64> threads;
        std::optional<qint64> layers;
        qint64 effectiveThreads;
        qint64 effectiveLayers;
    };
    // Threads below 1 become 4, and layers outside 0 to 32 become 32, so -1 and 33 end up the
    // same. Zero layers is a valid choice and stays, as do 64 threads. The CPU switch forces the
    // layers to 0 but leaves the threads alone: 8 stays 8.
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, 4, 32},
        {false, 0, -1, 4, 32},
        {false, -2, 33, 4, 32},
        {false, 64, 0, 64, 0},
        {false, 1, 32, 1, 32},
        {true, 8, 32, 8, 0},
        {true, std::nullopt, 12, 4, 0},
    };
    for (const Case& c : cases) {
        const Workspace w = withHardware(c.useCPU, c.threads, c.layers);
        // In a failure message, -99 means that the count was absent.
        EXPECT_EQ(w.effectiveCpuThreads(), c.effectiveThreads) << c.threads.value_or(-99);
        EXPECT_EQ(w.effectiveGpuLayers(), c.effectiveLayers) << c.layers.value_or(-99);
    }
}

TEST(Workspace, EffectiveSettingsFromText) {
    Workspace w;
    EXPECT_EQ(w.effectivePerformancePreset(), PerformancePreset::balanced);
    // Both a wrong capital and an unknown word fall back to balanced, and the stored text remains
    // as it was.
    for (const char* text : {"turbo", "Warp"}) {
        w.performancePreset = text;
        EXPECT_EQ(w.effectivePerformancePreset(), PerformancePreset::balanced) << text;
    }
    w.performancePreset = "Eco";
    EXPECT_EQ(w.effectivePerformancePreset(), PerformancePreset::eco);
    w.memoryProfile = "Performance";
    EXPECT_EQ(w.effectiveMemoryProfile(), MemoryProfile::performance);
    w.memoryProfile = "performance";
    EXPECT_EQ(w.effectiveMemoryProfile(), MemoryProfile::balanced);
    w.language = "xx";
    // Unlike the presets, a language is not checked against a list. Only an absent one becomes
    // "en".
    EXPECT_EQ(w.effectiveLanguage(), "xx");
    // An empty dictionary is a choice of its own: it means no rules, whereas an absent one means
    // the twelve built-ins.
    w.dictionary = std::vector<PronunciationRule>{};
    EXPECT_TRUE(w.effectiveDictionary().empty());
}

TEST(Workspace, SynthesisIsSaidToRunOnTheGpuOnlyWithABackendAndWithoutTheCpuSwitch) {
    struct Case {
        bool useCPU;
        bool gpuBackend;
        const char* device;
    };
    // Naming Case in the first element fixes the type of the list, so the others can be plain
    // braces. Of the four combinations, only a backend with the switch off gives "GPU".
    for (const Case c : {Case{false, false, "CPU"}, {true, false, "CPU"}, {false, true, "GPU"}, {true, true, "CPU"}}) {
        EXPECT_EQ(synthesisDevice(c.useCPU, c.gpuBackend), c.device) << c.useCPU << c.gpuBackend;
    }
}

}  // namespace
