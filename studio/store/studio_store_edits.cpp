#include "store/studio_store.h"
#include "store/workspace_lookup.h"

using WorkspaceLookup::indexOf;

void StudioStore::mutateProject(const std::function<void(VoiceProject&)>& edit) {
    if (!workspace_.selectedProject) return;
    const auto index = indexOf(workspace_.projects, *workspace_.selectedProject);
    if (!index || readOnly_) return;
    editWorkspace([&](Workspace& w) {
        VoiceProject& project = w.projects[*index];
        edit(project);
        project.modified = platform_.now();
    });
    save(false);
}

// An unknown segment still stamps and saves its project, as every edit of the project does.
void StudioStore::mutateSegment(const QUuid& id, const std::function<void(Segment&)>& edit) {
    mutateProject([&](VoiceProject& project) {
        if (const auto index = indexOf(project.segments, id)) edit(project.segments[*index]);
    });
}
