/*
 * Opens stores in read-only mode and checks which edits change the workspace in memory, which are
 * refused, and what the user is told. A table runs each edit on a fresh store over the same
 * workspace and compares workspace, file, alert and trash before and after. The other tests cover
 * edits that are refused in part, such as opening a take, and the order in which refusals are
 * decided.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "editing_fixture.h"

namespace {

class StoreReadOnlyEditsTest : public EditingFixture {
protected:
    // P selected with two segments, the first holding two takes, and Q with one segment and an older take.
    Workspace workspace() const {
        Workspace w;
        w.projects = {projectWith("P", 2), projectWith("Q", 1)};
        // The first take is selected, so a selection of the second one would show if it were let
        // through.
        w.projects[0].segments[0].takes = {takeWithFile(), takeWithFile()};
        w.projects[0].segments[0].selectedTakeID = w.projects[0].segments[0].takes[0].id;
        // Being the older one, it comes last in the history, where the openTake case picks it up.
        w.projects[1].segments[0].takes = {takeWithFile(10)};
        w.selectedProject = w.projects[0].id;
        w.selectedSegment = w.projects[0].segments[0].id;
        return w;
    }
};

// Selections, new projects and favourites work in memory; every other edit is refused. Nothing is written.
TEST_F(StoreReadOnlyEditsTest, EditsAreRefusedOrKeptInMemoryAndNothingIsWritten) {
    const Workspace w = workspace();
    // The actions below hold these references, which point into the test's own constant workspace
    // and not into a store.
    const VoiceProject& p = w.projects[0];
    const VoiceProject& q = w.projects[1];
    const AudioTake& take = p.segments[0].takes[1];
    struct Case {
        const char* name;
        std::function<void(StudioStore&)> act;
        // True if the workspace in memory must differ after the action, false if it must be
        // unchanged.
        bool inMemory;
    };
    // The accepted actions each aim at something not yet selected or marked, since one that
    // changed nothing would look refused. openTake takes the last history entry, the take of Q,
    // and so moves the selection away from P.
    const Case cases[] = {
        {"mutateProject", [](StudioStore& s) { s.mutateProject([](VoiceProject& p) { p.name = "x"; }); }, false},
        {"mutateSegment", [&](StudioStore& s) { s.mutateSegment(p.segments[0].id, [](Segment& s) { s.text = "x"; }); },
         false},
        {"addSegment", [](StudioStore& s) { s.addSegment(); }, false},
        {"selectTake", [&](StudioStore& s) { s.selectTake(take.id); }, false},
        {"renameProject", [&](StudioStore& s) { s.renameProject(p.id, "x"); }, false},
        {"duplicateProject", [&](StudioStore& s) { s.duplicateProject(p.id); }, false},
        {"deleteProject", [&](StudioStore& s) { s.deleteProject(p.id); }, false},
        {"duplicateSegment", [&](StudioStore& s) { s.duplicateSegment(p.segments[0].id); }, false},
        {"moveSegment", [&](StudioStore& s) { s.moveSegment(p.segments[0].id, 1); }, false},
        {"deleteSegment", [&](StudioStore& s) { s.deleteSegment(p.segments[0].id); }, false},
        {"restoreTake", [&](StudioStore& s) { s.restoreTake(take, p.segments[0].id); }, false},
        {"deleteTake", [&](StudioStore& s) { s.deleteTake(take.id); }, false},
        {"loadSampleProject", [](StudioStore& s) { s.loadSampleProject(); }, false},
        {"createProject", [](StudioStore& s) { s.createProject("New"); }, true},
        {"selectProject", [&](StudioStore& s) { s.selectProject(q.id); }, true},
        {"selectSegment", [&](StudioStore& s) { s.selectSegment(p.segments[1].id); }, true},
        {"toggleFavorite", [&](StudioStore& s) { s.toggleFavorite(take.id); }, true},
        {"openTake", [&](StudioStore& s) { s.openTake(s.historyEntries().back()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = storeOn(w, true);
        const Workspace before = store->workspace();
        // Read after the store has opened, so only what the action itself does to the file counts.
        const QByteArray bytes = workspaceBytes();
        const std::optional<QString> alert = store->alert();

        c.act(*store);

        // Checks both directions: a refused edit must leave the workspace equal, an accepted one
        // must not.
        EXPECT_EQ(store->workspace() != before, c.inMemory);
        EXPECT_FALSE(store->saving());
        EXPECT_EQ(workspaceBytes(), bytes);
        // Refusals are silent here; the alert from opening stays as it was.
        EXPECT_EQ(store->alert(), alert);
        EXPECT_TRUE(trashed().empty());
    }
}

TEST_F(StoreReadOnlyEditsTest, OpeningOrSelectingATakeStillLoadsTheSelectedTakeThatStays) {
    const Workspace w = workspace();
    const Segment& first = w.projects[0].segments[0];
    const auto store = storeOn(w, true);

    // The change to the second take is refused, yet the call goes on to load and play the take
    // that is still selected, the first.
    store->selectTake(first.takes[1].id, true);
    EXPECT_EQ(store->player().loadedURL(), fileOf(first.takes[0]));
    EXPECT_TRUE(store->player().isPlaying());

    store->setPage(AppPage::history);
    // One vector for both iterators of the search; it also keeps the entry alive while openTake
    // runs.
    const std::vector<HistoryEntry> history = store->historyEntries();
    store->openTake(*std::find_if(history.begin(), history.end(),
                                  [&](const HistoryEntry& e) { return e.id() == first.takes[1].id; }));
    EXPECT_EQ(store->page(), AppPage::studio);
    // Opening switches the page and loads the player stopped, but the selected take does not move
    // to the one opened.
    EXPECT_EQ(store->segment()->selectedTakeID, first.takes[0].id);
    EXPECT_EQ(store->player().loadedURL(), fileOf(first.takes[0]));
    EXPECT_FALSE(store->player().isPlaying());
}

// The segment limit is told before the store's mode is asked; a pending job is not.
TEST_F(StoreReadOnlyEditsTest, TheSegmentLimitIsStillToldButAnActiveJobIsNot) {
    Workspace w = workspace();
    // Exactly at the limit, so one more segment is already too many.
    w.projects[1] = projectWith("Full", 50);
    w.selectedProject = w.projects[1].id;
    const auto store = storeOn(w, true);
    const Workspace before = store->workspace();

    store->addSegment();
    EXPECT_EQ(store->alert(),
              QStringLiteral("A project supports up to 50 segments. Create another project for the next chapter."));
    // The same limit has a shorter wording here, so the alert also shows that the second call
    // replaced the first one's text.
    store->duplicateSegment(w.projects[1].segments[0].id);
    EXPECT_EQ(store->alert(), QStringLiteral("A project supports up to 50 segments."));
    EXPECT_EQ(store->workspace(), before);

    // Without this the limit's alert would still stand and hide whether the deletions below add
    // one.
    store->dismissAlert();
    store->editWorkspace([&](Workspace& w) {
        w.jobs = {VoiceJob{.projectID = w.projects[1].id, .segmentID = w.projects[1].segments[0].id}};
    });
    store->deleteProject(w.projects[1].id);
    store->deleteSegment(w.projects[1].segments[0].id);
    EXPECT_EQ(store->alert(), std::nullopt);
    // Only the projects are compared, because the edit above changed the jobs.
    EXPECT_EQ(store->workspace().projects, before.projects);
}

}  // namespace
