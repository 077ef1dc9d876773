/*
 * Checks adding, copying, moving and deleting segments of the selected project, and what this does
 * to the selection, the modification time, the player, the trash and the stored workspace. A test
 * opens a store on two new projects, puts in takes or jobs through the store's own edit calls
 * where it needs them, then makes the call and compares. Segments are passed by id, looked up from
 * their position just before the call. A changed project carries the fake clock's time, while one
 * left alone keeps the earlier time it was built with.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "editing_fixture.h"

namespace {

class StoreSegmentsTest : public EditingFixture {
protected:
    // One selected project with segments "s1"... and a second project, both written with the store's start.
    std::unique_ptr<StudioStore> storeWith(int segments, int selected = 0) {
        // The selected index counts from zero and must be below the number of segments; nothing
        // here checks it.
        Workspace w;
        w.projects = {projectWith("P", segments), projectWith("Q", 1)};
        w.selectedProject = w.projects[0].id;
        w.selectedSegment = w.projects[0].segments[selected].id;
        return storeOn(w);
    }
    static std::vector<QString> names(const StudioStore& store) {
        std::vector<QString> out;
        for (const Segment& s : store.project()->segments) out.push_back(s.name);
        return out;
    }
    static QUuid idOf(const StudioStore& store, int index) { return store.project()->segments[index].id; }
};

TEST_F(StoreSegmentsTest, AddingNumbersTheSegmentByTheCountAndStopsAtFifty) {
    const auto store = storeWith(3);
    store->addSegment();
    // The new name comes from the count, not from the names present: three segments give "Segment
    // 4".
    EXPECT_EQ(names(*store), (std::vector<QString>{"s1", "s2", "s3", "Segment 4"}));
    EXPECT_EQ(store->workspace().selectedSegment, idOf(*store, 3));
    EXPECT_EQ(store->project()->modified, *fakes.now);
    // The call returns with the save still under way, so the file is read only after saving() has
    // turned false.
    EXPECT_TRUE(store->saving());
    ASSERT_TRUE(waitUntil([&] { return !store->saving(); }));
    EXPECT_EQ(storedWorkspace(), store->workspace());

    // One more than 49 reaches the limit, which is still allowed. At 50 both adding and copying
    // are refused, each with its own alert, and the workspace stays equal to the one taken at 50.
    const auto full = storeWith(49);
    full->addSegment();
    EXPECT_EQ(names(*full).back(), "Segment 50");
    const Workspace before = full->workspace();
    full->addSegment();
    EXPECT_EQ(full->alert(),
              QStringLiteral("A project supports up to 50 segments. Create another project for the next chapter."));
    full->dismissAlert();
    full->duplicateSegment(idOf(*full, 0));
    EXPECT_EQ(full->alert(), QStringLiteral("A project supports up to 50 segments."));
    EXPECT_EQ(full->workspace(), before);
}

TEST_F(StoreSegmentsTest, ACopyFollowsItsSourceWithTheTextAloneAndIsSelected) {
    const auto store = storeWith(3);
    store->mutateSegment(idOf(*store, 1), [&](Segment& s) {
        s.text = "words";
        s.takes = {takeWithFile()};
        s.selectedTakeID = s.takes[0].id;
        s.speed = 1.3;
        s.pitch = 1;
    });
    // Selecting the source loads its take into the player. This is asserted so that the empty
    // player after the copy is a real change.
    store->selectSegment(idOf(*store, 1));
    ASSERT_TRUE(store->player().loadedURL());

    store->duplicateSegment(idOf(*store, 1));

    EXPECT_EQ(names(*store), (std::vector<QString>{"s1", "s2", "s2 copy", "s3"}));
    const Segment& copy = store->project()->segments[2];
    // Compared with a segment that has defaults in all other fields, so takes, selected take,
    // speed and pitch must not come along. The id is taken from the copy itself, and the next
    // check shows that it differs from the source's.
    EXPECT_EQ(copy, (Segment{.id = copy.id, .name = "s2 copy", .text = "words"}));
    EXPECT_NE(copy.id, idOf(*store, 1));
    EXPECT_EQ(store->workspace().selectedSegment, copy.id);
    // The copy is now selected and has no take, so the player lets go of the source's.
    EXPECT_EQ(store->player().loadedURL(), std::nullopt);
    EXPECT_EQ(store->notice(), std::nullopt);
    waitForSaves();
    EXPECT_FALSE(store->saving());
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

// An exchange with the segment offset places away: a move by two swaps the ends and leaves the middle.
TEST_F(StoreSegmentsTest, MovesExchangeTwoSegmentsAndMovesPastTheEndsDoNothing) {
    struct Case {
        const char* name;
        int moved;
        int offset;
        std::vector<QString> expected;
        bool saved;
    };
    // The target is the position plus the offset: 0 - 1 and 2 + 1 fall outside the three segments,
    // so nothing is moved, saved or marked as modified.
    const Case cases[] = {
        {"the first one up", 0, -1, {"s1", "s2", "s3"}, false},
        {"the last one down", 2, 1, {"s1", "s2", "s3"}, false},
        {"the first one down", 0, 1, {"s2", "s1", "s3"}, true},
        {"the last one up", 2, -1, {"s1", "s3", "s2"}, true},
        {"the first one by two", 0, 2, {"s3", "s2", "s1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The middle segment is selected. When the first one moves down, s2 goes from position 1
        // to 0 and must stay selected, so the selection follows the id and not the place.
        const auto store = storeWith(3, 1);
        const Workspace before = store->workspace();

        store->moveSegment(idOf(*store, c.moved), c.offset);

        EXPECT_EQ(names(*store), c.expected);
        EXPECT_EQ(store->workspace().selectedSegment, before.selectedSegment);
        EXPECT_EQ(store->saving(), c.saved);
        EXPECT_EQ(store->project()->modified, c.saved ? *fakes.now : earlier());
    }
}

TEST_F(StoreSegmentsTest, DeletingASelectedSegmentSelectsTheOneInItsPlaceOrTheNewLast) {
    struct Case {
        const char* name;
        int selected;
        int deleted;
        QString expectedSelected;
    };
    // Deleting position 1 leaves s1 and s3, so s3 now stands at 1 and is selected. Deleting
    // position 2 leaves nothing there, so the new last one, s2, is taken. Deleting an unselected
    // segment leaves the selection on s3.
    const Case cases[] = {
        {"the selected first one", 0, 0, "s2"},
        {"the selected middle one", 1, 1, "s3"},
        {"the selected last one", 2, 2, "s2"},
        {"an unselected one", 2, 0, "s3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = storeWith(3, c.selected);
        // Copied before the deletion, as the notice is checked against the name afterwards.
        const QString name = store->project()->segments[c.deleted].name;

        store->deleteSegment(idOf(*store, c.deleted));

        EXPECT_EQ(store->project()->segments.size(), 2u);
        EXPECT_EQ(store->segment()->name, c.expectedSelected);
        // segment() can fall back to another segment when the stored id fits none, so the stored
        // id is checked as well.
        EXPECT_EQ(store->workspace().selectedSegment, store->segment()->id);
        EXPECT_EQ(store->project()->modified, *fakes.now);
        EXPECT_EQ(store->notice(), QStringLiteral("Deleted segment “") + name + "”.");
        waitForSaves();
        EXPECT_FALSE(store->saving());
        EXPECT_EQ(storedWorkspace(), store->workspace());
    }
}

TEST_F(StoreSegmentsTest, DeletingASegmentTrashesItsTakesAndEmptiesThePlayerOnlyForThem) {
    for (bool holdsDeleted : {true, false}) {
        SCOPED_TRACE(holdsDeleted ? "the player holds a take of the segment" : "the player holds another take");
        // Both rounds share one fixture, so the files trashed in the first must not show up in the
        // second.
        emptyTrash();
        const auto store = storeWith(3, 2);
        const QList<AudioTake> doomed = {takeWithFile(), takeWithFile()};
        const AudioTake kept = takeWithFile();
        store->mutateSegment(idOf(*store, 0), [&](Segment& s) {
            s.takes = doomed;
            s.selectedTakeID = doomed[1].id;
        });
        store->mutateSegment(idOf(*store, 2), [&](Segment& s) {
            s.takes = {kept};
            s.selectedTakeID = kept.id;
        });
        store->player().load(fileOf(holdsDeleted ? doomed[1] : kept), true);
        std::vector<std::pair<std::optional<QString>, bool>> loads;  // each change, and whether the file was there
        QObject::connect(&store->player(), &AudioPlayer::loadedURLChanged, [&](const std::optional<QString>& url) {
            // The file is looked up at the moment of the change, which tells whether the player
            // let go before or after the file was moved.
            loads.emplace_back(url, QFile::exists(fileOf(doomed[1])));
        });

        store->deleteSegment(idOf(*store, 0));

        EXPECT_EQ(trashed(), (std::set<QString>{fileOf(doomed[0]), fileOf(doomed[1])}));
        EXPECT_TRUE(QFile::exists(fileOf(kept)));
        using Loads = decltype(loads);
        // With a doomed take loaded, the player is emptied while the file is still there, then
        // takes up the selected segment's take once the file is gone. With the other take loaded
        // it must not change at all.
        EXPECT_EQ(loads, (holdsDeleted ? Loads{{std::nullopt, true}, {fileOf(kept), false}} : Loads{}));
        EXPECT_EQ(store->player().loadedURL(), fileOf(kept));
        EXPECT_FALSE(store->player().isPlaying());
    }
}

TEST_F(StoreSegmentsTest, ASegmentWithAnActiveJobOrAnOnlySegmentIsNotDeleted) {
    struct Case {
        const char* name;
        int segments;
        JobStatus status;
        bool ownSegment;
        std::optional<QString> alert;
    };
    // The running job belongs to an only segment, and the alert is the one about the job: that
    // check comes before the one for the last segment. A completed job does not hold its segment.
    const Case cases[] = {
        {"a queued job", 2, JobStatus::queued, true,
         QStringLiteral("Cancel or wait for this segment’s active generation job before deleting it.")},
        {"a running job", 1, JobStatus::running, true,
         QStringLiteral("Cancel or wait for this segment’s active generation job before deleting it.")},
        {"the only segment", 1, JobStatus::completed, true, QStringLiteral("A project needs at least one segment.")},
        {"another segment's queued job", 2, JobStatus::queued, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = storeWith(c.segments);
        const VoiceProject& project = *store->project();
        const QUuid target = c.ownSegment ? project.segments[0].id : project.segments.back().id;
        store->editWorkspace([&](Workspace& w) {
            w.jobs = {VoiceJob{.projectID = project.id, .segmentID = target, .status = c.status}};
        });
        const Workspace before = store->workspace();

        store->deleteSegment(project.segments[0].id);

        EXPECT_EQ(store->alert(), c.alert);
        // The workspace stays the same exactly in the cases that raise an alert.
        EXPECT_EQ(store->workspace() == before, c.alert.has_value());
    }
}

}  // namespace
