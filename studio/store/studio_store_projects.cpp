/*
 * Creates, renames, copies and deletes projects in the workspace, with new ones placed at the
 * front of the list. Creating and duplicating leave selection and saving to selectProject, while
 * the other operations save by themselves. Deleting never leaves the list empty, since a
 * replacement project steps in for the last one.
 */
#include "model/text_util.h"
#include "store/studio_store.h"
#include "store/take_files.h"
#include "store/workspace_lookup.h"

using WorkspaceLookup::indexOf;

namespace {

constexpr qsizetype kNameLimit = 80;

// Only the names and texts: takes, selections and the segments' own speed and pitch stay with the source.
std::vector<Segment> cleanCopies(const std::vector<Segment>& segments) {
    std::vector<Segment> copies;
    for (const Segment& segment : segments) copies.push_back(Segment{.name = segment.name, .text = segment.text});
    // A source without segments still gives a copy with one blank segment to work in.
    if (copies.empty()) copies.emplace_back();
    return copies;
}

// What is left when the user deletes the last project: a project that greets in Burmese.
VoiceProject replacementProject(const QDateTime& now) {
    return VoiceProject{
        .modified = now,
        .segments = {Segment{.text = QStringLiteral("မင်္ဂလာပါ။ Fennimar Voice မှ ကြိုဆိုပါတယ်။")}},
    };
}

}  // namespace

// Works in memory on a read-only store too; only the save inside selectProject is skipped.
void StudioStore::createProject(const QString& name) {
    if (TextUtil::trimmed(name).isEmpty()) return;
    const VoiceProject created{.name = TextUtil::characterPrefix(name, kNameLimit), .modified = platform_.now()};
    editWorkspace([&](Workspace& w) { w.projects.insert(w.projects.begin(), created); });
    selectProject(created.id);
}

void StudioStore::renameProject(const QUuid& id, const QString& name) {
    // Trimmed before the cut, so leading spaces do not use up the 80 characters. A name of spaces
    // alone changes nothing.
    const QString cut = TextUtil::characterPrefix(TextUtil::trimmed(name), kNameLimit);
    if (cut.isEmpty()) return;
    const auto index = indexOf(workspace_.projects, id);
    if (!index || readOnly_) return;
    editWorkspace([&](Workspace& w) {
        w.projects[*index].name = cut;
        w.projects[*index].modified = platform_.now();
    });
    save(true);
}

void StudioStore::duplicateProject(const QUuid& id) {
    const auto index = indexOf(workspace_.projects, id);
    if (!index || readOnly_) return;
    const VoiceProject& source = workspace_.projects[*index];
    // Copied out because source refers into the list, which the insert below shifts, while the
    // notice still needs the name.
    const QString sourceName = source.name;
    // The limit applies after the suffix is added: a name of 78 characters keeps only " c" of it,
    // and one of 80 keeps none.
    const VoiceProject copy{
        .name = TextUtil::characterPrefix(sourceName + QStringLiteral(" copy"), kNameLimit),
        .modified = platform_.now(),
        .voiceID = source.voiceID,
        .quality = source.quality,
        .delivery = source.delivery,
        .pause = source.pause,
        .segments = cleanCopies(source.segments),
    };
    editWorkspace([&](Workspace& w) { w.projects.insert(w.projects.begin(), copy); });
    selectProject(copy.id);
    setNotice(QStringLiteral("Duplicated “") + sourceName + QStringLiteral("”."));
}

void StudioStore::deleteProject(const QUuid& id) {
    const auto index = indexOf(workspace_.projects, id);
    if (!index || readOnly_) return;
    // A job finishing later would find no project to put its take in.
    if (WorkspaceLookup::hasActiveJob(workspace_, id)) {
        setAlert(QStringLiteral("Finish or cancel pending generation jobs for this project before deleting it."));
        return;
    }
    // Stopped before the files are moved, since the loaded take may be one of them.
    player_.stop();
    // A copy, because the takes and the name are still needed once the list has changed.
    const VoiceProject removed = workspace_.projects[*index];
    // A take file that cannot be moved stays where it is; the project goes all the same.
    for (const Segment& segment : removed.segments) {
        for (const AudioTake& take : segment.takes) TakeFiles::trash(library_, take);
    }
    editWorkspace([&](Workspace& w) {
        w.projects.erase(w.projects.begin() + qsizetype(*index));
        if (w.projects.empty()) w.projects.push_back(replacementProject(platform_.now()));
    });
    // The selection is lost only when the deleted project was the selected one; otherwise it
    // stays. front() exists, because the edit above refilled an empty list.
    if (!project()) {
        editWorkspace([](Workspace& w) {
            w.selectedProject = w.projects.front().id;
            w.selectedSegment = WorkspaceLookup::firstSegmentID(w.projects.front());
        });
    }
    save(true);
    loadSelectedAudio(false);
    setNotice(QStringLiteral("Moved “") + removed.name + QStringLiteral("” and its audio takes to Trash."));
}

void StudioStore::loadSampleProject() {
    // Refused on a read-only store, unlike createProject, which goes on in memory.
    if (readOnly_) return;
    const VoiceProject sample = VoiceProject::sampleProject();
    editWorkspace([&](Workspace& w) { w.projects.insert(w.projects.begin(), sample); });
    // The inserted project is a copy of sample with the same ids, so sample can still name the
    // project and segment to select.
    editWorkspace([&](Workspace& w) {
        w.selectedProject = sample.id;
        w.selectedSegment = WorkspaceLookup::firstSegmentID(sample);
    });
    save(true);
    setNotice(QStringLiteral("Loaded sample demo project."));
}
