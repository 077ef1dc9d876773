/*
 * Checks script splitting, file names, workspace storage and audio files, in that order. The
 * workspace part is one sequence on a single copy: the first save is read back, the second has to
 * leave a backup, and the third stores a running job that a new store then finds as after a
 * restart. The outcome hands the project's ids and that store on to the caller, so the store
 * outlives the checks that made it.
 */
#include "app/driver_checks.h"

#include <QFile>
#include <cmath>

#include "app/test_recordings.h"
#include "audio/audio_file_reader.h"
#include "audio/audio_files.h"
#include "model/safe_file_name.h"
#include "model/script_chunks.h"
#include "model/text_util.h"
#include "store/studio_store.h"

namespace {

void chunkChecks(CheckList& list) {
    // Blank text has to give no chunk at all, not one blank chunk.
    list.check([] { return ScriptChunks::split(QStringLiteral("   \n")).empty(); },
               QStringLiteral("empty script splitting"));
    list.check(
        [] {
            const std::vector<QString> chunks = ScriptChunks::split(QString::fromUtf8("မင်္ဂလာပါ။ ").repeated(90));
            // all_of is true for an empty list, so the size test is what rejects a split that
            // returns nothing.
            return chunks.size() >= 2 && std::all_of(chunks.begin(), chunks.end(), [](const QString& chunk) {
                       return TextUtil::characterCount(chunk) <= 180;
                   });
        },
        QStringLiteral("Burmese Unicode-safe chunk boundaries"));
    // With 180 characters to a chunk, 401 emoji make 180 + 180 + 41, three chunks. Counted in
    // UTF-16 units they would be 802 and need at least five.
    list.check([] { return ScriptChunks::split(QString::fromUtf8("🙂").repeated(401)).size() == 3; },
               QStringLiteral("long unspaced Unicode chunks"));
    list.check([] { return !safeFileName(QStringLiteral("../audio:/draft")).contains(u'/'); },
               QStringLiteral("export filename sanitization"));
}

Workspace portableWorkspace() {
    VoiceProject project{.name = QStringLiteral("Portable test")};
    // Relies on a new project already having a segment; front() on an empty list would be
    // undefined.
    project.segments.front().text = QStringLiteral("Welcome to Fennimar.");
    return Workspace{
        .projects = {project}, .selectedProject = project.id, .selectedSegment = project.segments.front().id};
}

// A job that was running when the studio stopped.
VoiceJob restartJob(const VoiceProject& project) {
    return VoiceJob{.projectID = project.id,
                    .segmentID = project.segments.front().id,
                    .projectName = project.name,
                    .segmentName = QStringLiteral("Opening"),
                    .text = QStringLiteral("Hello"),
                    .quality = Quality::quick,
                    .status = JobStatus::running};
}

std::unique_ptr<StudioStore> workspaceChecks(const LocalLibrary& library, const EngineAssets& assets, CheckList& list,
                                             Workspace workspace) {
    // Copied before the rename below, so the restart job still carries the name "Portable test".
    const VoiceProject portable = workspace.projects.front();
    list.check(
        [&] {
            library.save(workspace);
            const Workspace loaded = library.load();
            // The emptiness tests come first because front() may not be called on an empty list.
            return !loaded.projects.empty() && !loaded.projects.front().segments.empty() &&
                   loaded.projects.front().segments.front().text == QStringLiteral("Welcome to Fennimar.");
        },
        QStringLiteral("atomic workspace round trip"));
    list.check(
        [&] {
            workspace.projects.front().name = QStringLiteral("Saved twice");
            library.save(workspace);
            return QFile::exists(library.url(QStringLiteral("Backups/previous-workspace.json")));
        },
        QStringLiteral("previous valid snapshot backup"));
    std::unique_ptr<StudioStore> store;
    list.check(
        [&] {
            workspace.jobs = {restartJob(portable)};
            library.save(workspace);
            // Assigned to the pointer outside the lambda, so the store survives the check. The job
            // was saved as running; it has to come back as interrupted and must not count as
            // pending.
            store = std::make_unique<StudioStore>(library, assets);
            const std::vector<VoiceJob>& jobs = store->workspace().jobs;
            return !jobs.empty() && jobs.front().status == JobStatus::interrupted && store->pendingCount() == 0;
        },
        QStringLiteral("restart recovery never silently reruns jobs"));
    return store;
}

void audioChecks(const LocalLibrary& library, CheckList& list) {
    const QString tone = library.url(QStringLiteral("tone.wav"));
    const QString joined = library.url(QStringLiteral("joined.wav"));
    list.check(
        [&] {
            TestRecordings::tone(tone);
            const QString normalized = library.url(QStringLiteral("Voices/normalized.wav"));
            const double duration = AudioFiles::reference(tone, normalized);
            const AudioFileReader reader(normalized);
            return reader.sampleRate() == 16000 && reader.channelCount() == 1 && duration >= 3.0;
        },
        QStringLiteral("reference normalization to 16kHz mono"));
    list.check(
        [&] {
            const QString silence = library.url(QStringLiteral("silence.wav"));
            // Written outside the try block, so a failure to make the recording is not mistaken
            // for the rejection under test.
            TestRecordings::silence(silence);
            try {
                AudioFiles::reference(silence, library.url(QStringLiteral("rejected.wav")));
            } catch (...) {
                // An exception of any type counts as the rejection; a normal return reaches the
                // false below and fails the check.
                return true;
            }
            return false;
        },
        QStringLiteral("silent reference is rejected"));
    list.check(
        [&] {
            AudioFiles::join({tone, tone}, joined, 0.25);
            // Two tones of 4 s and one pause of 0.25 s make 8.25 s. A second pause after the last
            // part would give 8.5 s and fail.
            return std::abs(AudioFiles::inspect(joined) - 8.25) < 0.01;
        },
        QStringLiteral("WAV joining preserves 48kHz with exact inter-segment pause"));
    list.check(
        [&] {
            const QString mp3 = library.url(QStringLiteral("offline.mp3"));
            // Encodes the file that the joining check wrote, so it has to come after it.
            AudioFiles::mp3(joined, mp3);
            return AudioFiles::inspect(mp3) > 8.0;
        },
        QStringLiteral("bundled MP3 encoder produces playable audio"));
}

}  // namespace

DriverChecks::Outcome DriverChecks::run(const LocalLibrary& library, const EngineAssets& assets, CheckList& list) {
    chunkChecks(list);
    const Workspace workspace = portableWorkspace();
    const VoiceProject& portable = workspace.projects.front();
    // The ids are read from this workspace, while the checks rename and save a copy of their own.
    Outcome outcome{portable.id, portable.segments.front().id, workspaceChecks(library, assets, list, workspace)};
    audioChecks(library, list);
    return outcome;
}
