#include "app/logic_suite.h"

#include "app/audio_video_checks.h"
#include "app/engine_log_checks.h"
#include "app/hardware_update_checks.h"
#include "app/text_checks.h"
#include "app/workspace_history_checks.h"
#include "store/studio_store.h"

// The suite store of the history group serves the dictionary and hardware groups too, so they see the workspace
// it left behind.
void LogicSuite::run(const LocalLibrary& library, const EngineAssets& assets, CheckList& list) {
    WorkspaceHistoryChecks::compatibility(list);
    EngineLogChecks::run(library, list);
    const std::unique_ptr<StudioStore> store = WorkspaceHistoryChecks::historyAndEditing(library, assets, list);
    TextChecks::dictionary(*store, list);
    TextChecks::subtitles(list);
    TextChecks::pauseTags(list);
    AudioVideoChecks::silenceTimePitchLoudness(library, list);
    WorkspaceHistoryChecks::sampleProject(list);
    AudioVideoChecks::waveformVideo(library, list);
    HardwareUpdateChecks::hardware(*store, list);
    TextChecks::dialogueAndImport(list);
    AudioVideoChecks::trimmingAndMixing(library, list);
    TextChecks::calibration(list);
    HardwareUpdateChecks::updates(assets.resources, list);
}
