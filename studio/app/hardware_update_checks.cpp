/*
 * Tests the hardware settings on the suite's store, and the update rules on an updater and a
 * workspace made for the purpose. The hardware checks form a sequence: a preset or switch set in
 * one stays in the store for the next, so their order matters. Values sent through JSON and back
 * show that a setting survives being saved.
 */
#include "app/hardware_update_checks.h"

#include "app/json_round_trip.h"
#include "store/app_updater.h"
#include "store/studio_store.h"

namespace {

// A job with its own thread and layer counts, in the suite store's first project.
VoiceJob hardwareJob(const StudioStore& store) {
    // 6 threads and 24 layers differ from the defaults (4 and 32) and from eco (2 and 16), so
    // neither can pass for the job's own values after decoding.
    VoiceJob job{.segmentName = QStringLiteral("HW Test"),
                 .text = QStringLiteral("Testing hardware resource allocation"),
                 .quality = Quality::quick,
                 .cpuThreads = 6,
                 .gpuLayers = 24};
    // A store without projects is accepted; the job then keeps the ids it was constructed with.
    if (const std::vector<VoiceProject>& projects = store.workspace().projects; !projects.empty()) {
        job.projectID = projects.front().id;
        job.projectName = projects.front().name;
        if (!projects.front().segments.empty()) job.segmentID = projects.front().segments.front().id;
    }
    return job;
}

// The size, 3135536503, is above 2147483647 and does not fit a signed 32-bit integer.
const AppUpdateInfo sampleRelease{
    .version = QStringLiteral("1.2.0"),
    .build = 4,
    .releaseDate = QStringLiteral("2026-10-26"),
    .title = QStringLiteral("Fennimar Voice 1.2.0"),
    .notes = QStringLiteral("Faster generation"),
    .notesBurmese = QString::fromUtf8("အသံပိုမြန်လာခြင်း"),
    .dmgUrl = QStringLiteral("https://downloads.fennimar.example/Fennimar-Voice-1.2.0-Universal-Mac.dmg"),
    .dmgSize = 3135536503,
    .sha256 = QStringLiteral("0123456789ab"),
    .minOS = QStringLiteral("14.0"),
    .mandatory = false,
};

}  // namespace

void HardwareUpdateChecks::hardware(StudioStore& store, CheckList& list) {
    // A fresh workspace, not the store's, so settings changed earlier in the suite cannot affect
    // the default values.
    const Workspace defaults;
    list.check([&] { return defaults.effectiveCpuThreads() == 4 && defaults.effectiveGpuLayers() == 32; },
               QStringLiteral("Workspace defaults to 4 CPU threads and 32 GPU layers"));
    list.check(
        [&] {
            return defaults.effectivePerformancePreset() == PerformancePreset::balanced &&
                   defaults.effectiveMemoryProfile() == MemoryProfile::balanced;
        },
        QStringLiteral("Workspace defaults to balanced performance and memory profiles"));
    // A reference, not a copy: the conditions below read through it what the store's setters have
    // just changed.
    const Workspace& workspace = store.workspace();
    list.check(
        [&] {
            store.setPerformancePreset(PerformancePreset::eco);
            return workspace.effectiveCpuThreads() == 2 && workspace.effectiveGpuLayers() == 16;
        },
        QStringLiteral("Eco performance profile configures 2 CPU threads and 16 GPU layers for cool quiet running"));
    // Reads what the eco preset of the check before has set, so it has to stay ahead of the turbo
    // preset.
    list.check([&] { return workspace.effectiveMemoryProfile() == MemoryProfile::conservation; },
               QStringLiteral("Eco profile sets low memory conservation mode"));
    list.check(
        [&] {
            store.setPerformancePreset(PerformancePreset::turbo);
            // Threads are held to a minimum of 4 and not to an exact figure; layers have to return
            // from eco's 16 to exactly 32.
            return workspace.effectiveCpuThreads() >= 4 && workspace.effectiveGpuLayers() == 32;
        },
        QStringLiteral("Turbo profile maxes out CPU worker threads and full GPU acceleration"));
    list.check(
        [&] {
            // Turbo's 32 layers are in force when the switch is set, so the 0 shows that CPU-only
            // mode overrides the preset.
            store.editWorkspace([](Workspace& w) { w.useCPU = true; });
            return workspace.effectiveGpuLayers() == 0;
        },
        QStringLiteral("CPU-only mode sets effective GPU layers to 0"));
    list.check(
        [&] {
            // CPU-only mode is still on in the store, yet the job has to keep its own 24 layers.
            const VoiceJob decoded = throughJson(hardwareJob(store));
            return decoded.effectiveCpuThreads() == 6 && decoded.effectiveGpuLayers() == 24;
        },
        QStringLiteral("VoiceJob preserves custom CPU thread and GPU layer allocation through JSON"));
}

void HardwareUpdateChecks::updates(const QString& resources, CheckList& list) {
    const AppUpdater updater(nullptr, resources, StudioPlatform::host());
    // The running version and build are read from the installed tree, while 1.2.0, 1.1.1 and 1.0.9
    // below are fixed. They fit an installed 1.1.0, for example; once the installed version
    // reaches 1.1.1, the patch check no longer holds and its number has to be raised.
    const QString version = updater.currentVersion();
    const qint64 build = updater.currentBuild();
    list.check([&] { return updater.isNewer(QStringLiteral("1.2.0"), 1); },
               QStringLiteral("AppUpdater detects newer major/minor version"));
    list.check([&] { return updater.isNewer(QStringLiteral("1.1.1"), 1); },
               QStringLiteral("AppUpdater detects newer patch version"));
    list.check([&] { return updater.isNewer(version, build + 1); },
               QStringLiteral("AppUpdater detects newer build number for same version"));
    // The high build number, 99, must not outweigh the lower version: builds decide between equal
    // versions.
    list.check([&] { return !updater.isNewer(QStringLiteral("1.0.9"), 99); },
               QStringLiteral("AppUpdater rejects older versions"));
    // Equality is not newer; otherwise the installed release would be offered as its own update.
    list.check([&] { return !updater.isNewer(version, build); },
               QStringLiteral("AppUpdater rejects identical version and build"));
    list.check(
        [] {
            const AppUpdateInfo decoded = throughJson(sampleRelease);
            return decoded.version == QStringLiteral("1.2.0") && decoded.build == 4 &&
                   decoded.sha256 == QStringLiteral("0123456789ab");
        },
        QStringLiteral("AppUpdateInfo serializes and deserializes cleanly through JSON"));
    Workspace workspace;
    list.check([&] { return workspace.effectiveAutoCheckUpdates(); },
               QStringLiteral("Workspace defaults autoCheckUpdates to true"));
    list.check(
        [&] {
            // False is the telling value here, as the default is true: a setting lost on the way
            // through JSON would read as true and fail.
            workspace.autoCheckUpdates = false;
            return !throughJson(workspace).effectiveAutoCheckUpdates();
        },
        QStringLiteral("Workspace preserves autoCheckUpdates setting through JSON"));
}
