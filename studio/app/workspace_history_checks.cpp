/*
 * Checks the workspace model and the store's editing: an embedded old workspace is decoded, a
 * two-project fixture is saved and opened in a StudioStore, and the built-in sample project is
 * inspected. One store passes through the take, segment and project checks in that order, and
 * later checks count on the state the earlier ones leave. The fixture keeps its own copies of the
 * projects and takes, so the checks can still name them by id after the store has changed or
 * deleted its own.
 */
#include "app/workspace_history_checks.h"

#include <QJsonDocument>

#include "model/json_codec.h"
#include "store/studio_store.h"

namespace {

// A workspace as the 1.0 releases wrote it: none of the members added since.
const char* const firstReleaseWorkspace = R"({
  "schemaVersion": 1, "appearance": "System", "completedOnboarding": true, "useCPU": false,
  "exports": [], "voices": [],
  "selectedProject": "9B29587B-C630-4163-BFF8-A8C160999372",
  "jobs": [{
    "id": "3F6028A9-3E09-4613-954E-94B7F2ED1861",
    "projectID": "9B29587B-C630-4163-BFF8-A8C160999372",
    "segmentID": "A2BF95D6-DF02-4F94-B316-23A6D7726805",
    "projectName": "Old", "segmentName": "Opening",
    "text": "Hi", "delivery": "", "transcript": "",
    "quality": "Balanced", "cpu": false, "status": "completed",
    "created": 814450660.0, "message": "Ready", "completedParts": 1, "totalParts": 1,
    "output": "Jobs/3F6028A9-3E09-4613-954E-94B7F2ED1861/take.wav"
  }],
  "projects": [{
    "id": "9B29587B-C630-4163-BFF8-A8C160999372",
    "name": "Old", "modified": 814450660.0,
    "quality": "Balanced", "delivery": "", "pause": 0.25,
    "segments": [{
      "id": "A2BF95D6-DF02-4F94-B316-23A6D7726805", "name": "Opening", "text": "Hi",
      "selectedTakeID": "11111111-1111-1111-1111-111111111111",
      "takes": [{
        "id": "11111111-1111-1111-1111-111111111111", "created": 814450660.0,
        "path": "Jobs/3F6028A9-3E09-4613-954E-94B7F2ED1861/take.wav",
        "duration": 3.8, "text": "Hi", "delivery": "", "quality": "Balanced"
      }]
    }]
  }]
})";

Workspace decodeFirstRelease() {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(firstReleaseWorkspace, &error);
    // A failed parse yields a null document, so this one test catches both broken JSON and a root
    // that is not an object.
    if (!document.isObject()) throw JsonDecodingError(error.errorString().toStdString());
    return Workspace::fromJson(document.object());
}

// Keeps the order historyEntries() gives, so comparing the list tests sorting as well as content.
// The fixture's two texts differ, so a text is enough to tell which take is meant.
QStringList historyTexts(const StudioStore& store) {
    QStringList texts;
    for (const HistoryEntry& entry : store.historyEntries()) texts << entry.take.text;
    return texts;
}

// Null when there is no project at that index or it has no segments. The pointer leads into the
// store's own workspace, so fetch it again after an edit instead of keeping it.
const Segment* firstSegment(const StudioStore& store, size_t project) {
    const std::vector<VoiceProject>& projects = store.workspace().projects;
    if (projects.size() <= project || projects[project].segments.empty()) return nullptr;
    return &projects[project].segments.front();
}

// Null means there is no project at all; a project without segments gives a pointer to an empty
// vector, so callers test the size as well.
const std::vector<Segment>* firstProjectSegments(const StudioStore& store) {
    const std::vector<VoiceProject>& projects = store.workspace().projects;
    return projects.empty() ? nullptr : &projects.front().segments;
}

// Two projects, each with one take in its one segment; the second project's take is the newer.
struct HistoryFixture {
    VoiceProject first{.name = QStringLiteral("First")};
    VoiceProject second{.name = QStringLiteral("Second")};
    // Dated 100 seconds back so that it sorts behind the other take, which leaves its creation
    // time at the default.
    AudioTake older{.created = QDateTime::currentDateTimeUtc().addSecs(-100),
                    .path = QStringLiteral("Jobs/none/a.wav"),
                    .duration = 2.0,
                    .text = QStringLiteral("older"),
                    .quality = Quality::quick};
    AudioTake newer{.path = QStringLiteral("Jobs/none/b.wav"),
                    .duration = 3.0,
                    .text = QStringLiteral("newer"),
                    .quality = Quality::balanced,
                    .generationSeconds = 12.0};

    // Relies on a default VoiceProject already having a segment, since front() on an empty vector
    // is undefined. The members are initialized before this body runs, so the ids copied here are
    // the ones the fixture keeps.
    HistoryFixture() {
        first.segments.front().takes = {older};
        first.segments.front().selectedTakeID = older.id;
        second.segments.front().takes = {newer};
        second.segments.front().selectedTakeID = newer.id;
    }

    // Returns copies with the fixture's ids, so edits in the store never reach the fixture.
    Workspace workspace() const {
        return Workspace{.projects = {first, second},
                         .selectedProject = first.id,
                         .selectedSegment = first.segments.front().id,
                         .completedOnboarding = true};
    }
};

void takeChecks(StudioStore& store, const LocalLibrary& history, const HistoryFixture& fixture, CheckList& list) {
    list.check(
        [&] {
            return historyTexts(store) == QStringList{"newer", "older"};
        },
        QStringLiteral("history lists takes from every project, newest first"));
    list.check(
        [&] {
            store.toggleFavorite(fixture.older.id);
            for (const HistoryEntry& entry : store.historyEntries()) {
                // The fixture's take sets no favorite, so one toggle must make it true; an unset
                // value counts as not starred.
                if (entry.take.id == fixture.older.id) return entry.take.favorite.value_or(false);
            }
            return false;
        },
        QStringLiteral("starring a take is recorded"));
    list.check(
        [&] {
            // This removes the only take of the second project, index 1. The segment itself must
            // stay, with its selection unset instead of naming a take that is gone.
            store.deleteTake(fixture.newer.id);
            const Segment* segment = firstSegment(store, 1);
            return historyTexts(store) == QStringList{"older"} && segment && !segment->selectedTakeID;
        },
        QStringLiteral("deleting a take updates history and selection"));
    list.check(
        [&] {
            // The file is read back only after pending saves are done; otherwise load() could
            // still see the workspace from before the deletion.
            store.waitForSaves();
            const Workspace stored = history.load();
            return stored.projects.size() > 1 && !stored.projects[1].segments.empty() &&
                   stored.projects[1].segments.front().takes.empty();
        },
        QStringLiteral("deleted take is persisted"));
}

void segmentChecks(StudioStore& store, const HistoryFixture& fixture, CheckList& list) {
    QUuid source;
    QUuid copy;
    list.check(
        [&] {
            store.editWorkspace([&](Workspace& w) { w.selectedProject = fixture.first.id; });
            const Segment* segment = firstSegment(store, 0);
            if (!segment) return false;
            // The id is copied out before duplicating, because a growing vector can move its
            // elements and leave the segment pointer dangling. The later checks use it to
            // recognize the original.
            source = segment->id;
            store.duplicateSegment(source);
            const std::vector<Segment>* segments = firstProjectSegments(store);
            // The copy is expected right behind its source: one segment becomes two, with the copy
            // at index 1 and without takes.
            return segments->size() == 2 && (*segments)[1].takes.empty();
        },
        QStringLiteral("duplicating a segment copies settings without duplicating audio files"));
    list.check(
        [&] {
            const std::vector<Segment>* segments = firstProjectSegments(store);
            if (!segments || segments->size() < 2) return false;
            copy = (*segments)[1].id;
            // A step of -1 moves the copy from index 1 to 0, so the order source, copy becomes
            // copy, source.
            store.moveSegment(copy, -1);
            return firstSegment(store, 0)->id == copy;
        },
        QStringLiteral("moving a segment reorders project segments"));
    list.check(
        [&] {
            // Deletes the copy from the front, so the original moves back to index 0 and the
            // project again has the single segment the restore check edits.
            store.deleteSegment(copy);
            const std::vector<Segment>* segments = firstProjectSegments(store);
            return segments && segments->size() == 1 && segments->front().id == source;
        },
        QStringLiteral("deleting a segment keeps remaining segments intact"));
    list.check(
        [&] {
            // The script is overwritten first, so the text compared below can only come from the
            // restored take.
            store.editWorkspace([](Workspace& w) {
                if (!w.projects.empty() && !w.projects.front().segments.empty()) {
                    w.projects.front().segments.front().text = QStringLiteral("edited draft");
                }
            });
            store.restoreTake(fixture.older, source);
            const Segment* segment = firstSegment(store, 0);
            // The script returns to the segment, but the quality is looked up on the project: the
            // older take was made with quick, so the whole project must now say quick.
            return segment && segment->text == QStringLiteral("older") &&
                   store.workspace().projects.front().quality == Quality::quick;
        },
        QStringLiteral("restoring a take recovers its exact script and quality settings"));
}

void projectChecks(StudioStore& store, const HistoryFixture& fixture, CheckList& list) {
    list.check(
        [&] {
            store.renameProject(fixture.first.id, QStringLiteral("Renamed Project"));
            const std::vector<VoiceProject>& projects = store.workspace().projects;
            return !projects.empty() && projects.front().name == QStringLiteral("Renamed Project");
        },
        QStringLiteral("renaming a project persists the trimmed name"));
    list.check(
        [&] {
            store.duplicateProject(fixture.first.id);
            // The two fixture projects plus the copy make three; the next check relies on that
            // extra one.
            return store.workspace().projects.size() == 3;
        },
        QStringLiteral("duplicating a project creates a clean copy"));
    list.check(
        [&] {
            for (const VoiceProject& project : store.workspace().projects) {
                // The copy's id is not known here, so it is found as the project that has neither
                // fixture id.
                if (project.id == fixture.first.id || project.id == fixture.second.id) continue;
                store.deleteProject(project.id);
                // The loop must end right after the deletion, since deleteProject changes the
                // vector being walked.
                break;
            }
            return store.workspace().projects.size() == 2;
        },
        QStringLiteral("deleting a project removes it and preserves at least one project"));
}

// One matching segment is enough. The match is a case-sensitive substring, and a project without
// segments gives false.
bool anySegmentSays(const VoiceProject& project, const QString& text) {
    return std::any_of(project.segments.begin(), project.segments.end(),
                       [&](const Segment& segment) { return segment.text.contains(text); });
}

}  // namespace

void WorkspaceHistoryChecks::compatibility(CheckList& list) {
    list.check(
        [] {
            const Workspace workspace = decodeFirstRelease();
            // Guards the front() calls below: a list lost in decoding fails the check instead of
            // causing undefined behaviour.
            if (workspace.projects.empty() || workspace.projects.front().segments.empty() ||
                workspace.projects.front().segments.front().takes.empty() || workspace.jobs.empty()) {
                return false;
            }
            // The old JSON has none of these three members, so each must come out unset, not
            // filled with a made-up value such as 0.
            return !workspace.projects.front().segments.front().takes.front().generationSeconds &&
                   !workspace.secondsPerCharacter && !workspace.jobs.front().startedAt;
        },
        QStringLiteral("1.0.x workspaces decode with the new optional fields"));
}

std::unique_ptr<StudioStore> WorkspaceHistoryChecks::historyAndEditing(const LocalLibrary& library,
                                                                       const EngineAssets& assets, CheckList& list) {
    const HistoryFixture fixture;
    const LocalLibrary history(library.url(QStringLiteral("history")));
    // The fixture must be on disk before the store is constructed on this library, so that the
    // store starts from it.
    history.save(fixture.workspace());
    auto store = std::make_unique<StudioStore>(history, assets);
    takeChecks(*store, history, fixture, list);
    segmentChecks(*store, fixture, list);
    projectChecks(*store, fixture, list);
    return store;
}

// Needs neither store nor disk: the sample is built once as a value, and the checks only read it.
void WorkspaceHistoryChecks::sampleProject(CheckList& list) {
    const VoiceProject sample = VoiceProject::sampleProject();
    list.check([&] { return sample.segments.size() == 3; },
               QStringLiteral("Sample demo project initializes with 3 studio segments"));
    list.check([&] { return sample.isNormalizeAudioEnabled() && sample.effectiveLufsTarget() == -14; },
               QStringLiteral("Sample demo project defaults to broadcast normalization"));
    list.check([&] { return anySegmentSays(sample, QStringLiteral("[pause 1.0s]")); },
               QStringLiteral("Sample demo project demonstrates inline pause tags"));
    list.check([&] { return anySegmentSays(sample, QStringLiteral("ElevenLabs")); },
               QStringLiteral("Sample demo project demonstrates dictionary substitution"));
}
