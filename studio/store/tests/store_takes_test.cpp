/*
 * Drives a StudioStore through what can be done to takes already in a workspace: deleting,
 * starring, selecting, restoring settings, opening from another project and listing in the
 * history. A test builds a Workspace value, starts a store on it with storeOn, acts, then compares
 * the store, the stored workspace, the player and the notices with what it expects. Deleting,
 * restoring and opening must be on disk when the call returns, while starring and selecting leave
 * saving() true and are written later. Tests that follow a take through an edit hold its id or a
 * copy, because positions and references into the store can change.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <functional>

#include "editing_fixture.h"
#include "model/pronunciation_rule.h"

namespace {

// Adds a shared starting workspace and two small readers to the fixture. The stores are made
// inside the tests, so a loop over cases gets a new one each time and nothing a case did to its
// store reaches the next.
class StoreTakesTest : public EditingFixture {
protected:
    // One project whose first segment holds three takes, oldest first, the middle one selected.
    Workspace threeTakes() const {
        Workspace w;
        VoiceProject project = projectWith("P", 2);
        // The number is an age, so a larger one means an older take: 30, 20, 10 stores the oldest
        // first. That is the reverse of the history, which lists 10 before 20 before 30.
        project.segments[0].takes = {takeWithFile(30), takeWithFile(20), takeWithFile(10)};
        project.segments[0].selectedTakeID = project.segments[0].takes[1].id;
        w.projects = {project};
        w.selectedProject = project.id;
        w.selectedSegment = project.segments[0].id;
        return w;
    }
    // Returns a reference into the store's own workspace, so the tests call it again after an
    // action instead of holding the result across one.
    static const Segment& first(const StudioStore& store) { return store.workspace().projects[0].segments[0]; }
    static std::vector<QUuid> takeIDs(const Segment& segment) {
        std::vector<QUuid> ids;
        for (const AudioTake& take : segment.takes) ids.push_back(take.id);
        return ids;
    }
};

// A deletion has to keep five things in step: the take list, the selection, the file, the finished
// jobs and the player. Only deleting the active take moves the selection: from takes 0, 1, 2 with
// 1 active, deleting 1 selects 2, but deleting 0 leaves 1 selected.
TEST_F(StoreTakesTest, DeletingATakeTrashesItsFileRepairsTheSelectionAndForgetsItInTheJobs) {
    struct Case {
        const char* name;
        std::vector<int> takes;  // indexes into the three takes, in stored order
        int selected;
        int deleted;
        int expectedSelected;  // -1: none
    };
    const Case cases[] = {
        {"the active middle take: the newest remaining one", {0, 1, 2}, 1, 1, 2},
        {"the active newest take: the one before it", {0, 1, 2}, 2, 2, 1},
        {"a take that is not active", {0, 1, 2}, 1, 0, 1},
        {"the only take", {0}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trash outlives a pass of this loop, and the check below compares its whole content,
        // so files from the case before must go first.
        emptyTrash();
        Workspace w = threeTakes();
        // A copy, so the ids and paths of all three takes stay at hand after the segment's own
        // list is cleared and refilled.
        const QList<AudioTake> all = w.projects[0].segments[0].takes;
        Segment& segment = w.projects[0].segments[0];
        segment.takes.clear();
        for (int i : c.takes) segment.takes.push_back(all[i]);
        segment.selectedTakeID = all[c.selected].id;
        const AudioTake& deleted = all[c.deleted];
        const auto finishedJob = [&](const AudioTake& take) {
            return VoiceJob{.projectID = w.projects[0].id,
                            .segmentID = segment.id,
                            .status = JobStatus::completed,
                            .output = take.path};
        };
        // The first job points at the take to be deleted, the second at a neighbour, wrapping
        // round: deleting take 2 pairs it with (2 + 1) % 3 = 0. Both jobs must survive, and only
        // the first may lose its output. In the last case the neighbour is no longer in the
        // segment, yet its job still keeps its path.
        w.jobs = {finishedJob(deleted), finishedJob(all[(c.deleted + 1) % 3])};
        const auto store = storeOn(w);

        store->deleteTake(deleted.id);

        std::vector<QUuid> left;
        for (int i : c.takes) {
            if (i != c.deleted) left.push_back(all[i].id);
        }
        EXPECT_EQ(takeIDs(first(*store)), left);
        EXPECT_EQ(first(*store).selectedTakeID,
                  c.expectedSelected < 0 ? std::nullopt : std::optional(all[c.expectedSelected].id));
        EXPECT_FALSE(QFile::exists(fileOf(deleted)));
        // Only the file goes; the folder that held it stays.
        EXPECT_TRUE(QDir(QFileInfo(fileOf(deleted)).absolutePath()).exists());
        EXPECT_EQ(trashed(), std::set<QString>{fileOf(deleted)});
        ASSERT_EQ(store->workspace().jobs.size(), 2u);
        EXPECT_EQ(store->workspace().jobs[0].output, std::nullopt);
        EXPECT_EQ(store->workspace().jobs[1].output, all[(c.deleted + 1) % 3].path);
        EXPECT_EQ(store->workspace().projects[0].modified, *fakes.now);
        EXPECT_EQ(store->notice(), QStringLiteral("Take moved to the Trash."));
        // Read without waiting for saving() to end, so the deletion must already be written when
        // deleteTake returns.
        EXPECT_EQ(storedWorkspace(), store->workspace());
        // The selection is what plays now, without starting.
        const auto selected = store->segment()->selectedTake();
        EXPECT_EQ(store->player().loadedURL(), selected ? std::optional(fileOf(*selected)) : std::nullopt);
        EXPECT_FALSE(store->player().isPlaying());
    }
}

// Listens to the player during a deletion to pin down the order: let go of the file, move it, then
// load the new selection. Deleting a take the player does not hold must not make it change files
// at all.
TEST_F(StoreTakesTest, ThePlayerLetsGoOfATakesFileBeforeItMovesAndOnlyOfThatFile) {
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "the held take" : "another take");
        const Workspace w = threeTakes();
        const QList<AudioTake>& takes = w.projects[0].segments[0].takes;
        const auto store = storeOn(w);
        store->loadSelectedAudio(true);
        ASSERT_EQ(store->player().loadedURL(), fileOf(takes[1]));
        const AudioTake& deleted = held ? takes[1] : takes[0];
        std::vector<std::pair<std::optional<QString>, bool>> loads;  // each change, and whether the file was there
        // The lambda runs while deleteTake is still working, so QFile::exists tells whether the
        // move had happened at the moment of that change.
        QObject::connect(&store->player(), &AudioPlayer::loadedURLChanged, [&](const std::optional<QString>& url) {
            loads.emplace_back(url, QFile::exists(fileOf(deleted)));
        });

        store->deleteTake(deleted.id);

        using Loads = decltype(loads);
        // For the held take there are exactly two changes: to nothing while the file is still
        // there, then to takes[2] once it is gone. For the other take the list stays empty.
        EXPECT_EQ(loads, (held ? Loads{{std::nullopt, true}, {fileOf(takes[2]), false}} : Loads{}));
        EXPECT_EQ(store->player().loadedURL(), fileOf(held ? takes[2] : takes[1]));
        EXPECT_FALSE(store->player().isPlaying());
    }
}

// An empty path names the library folder itself; absolute and climbing paths lead out of it.
TEST_F(StoreTakesTest, ATakeWithoutAFileInTheLibraryIsRemovedAndNothingIsTrashed) {
    // This file really exists, so the check that it is still there at the end proves that neither
    // the absolute path nor the climbing one was followed.
    const QString outside = path("outside.wav");
    QFile(outside).open(QIODevice::WriteOnly);
    for (const QString& stored : {QStringLiteral("Jobs/gone/take.wav"), outside, QStringLiteral("../outside.wav"),
                                  QString(), QStringLiteral(".")}) {
        SCOPED_TRACE(stored.toStdString());
        Workspace w = threeTakes();
        Segment& segment = w.projects[0].segments[0];
        segment.takes[1].path = stored;
        const auto store = storeOn(w);

        store->deleteTake(segment.takes[1].id);

        EXPECT_EQ(first(*store).takes.size(), 2u);
        EXPECT_EQ(first(*store).selectedTakeID, segment.takes[2].id);
        // The notice is the same as for a take with a file, and a missing file raises no alert:
        // removing the entry counts as success.
        EXPECT_EQ(store->notice(), QStringLiteral("Take moved to the Trash."));
        EXPECT_EQ(store->alert(), std::nullopt);
        EXPECT_TRUE(trashed().empty());
        EXPECT_TRUE(QFile::exists(outside));
        // Had an empty path or "." been taken for the library folder, the workspace file would
        // have gone to the trash along with it.
        EXPECT_TRUE(QFile::exists(workspaceFile()));
    }
}

// The file is moved before the take is dropped from the workspace, so a failed move leaves both as
// they were. The alert carries the system's own reason after the fixed text.
TEST_F(StoreTakesTest, ATakeWhoseFileCannotMoveStaysAndTheAlertSaysWhy) {
    const Workspace w = threeTakes();
    const AudioTake& held = w.projects[0].segments[0].takes[1];
    const auto store = storeOn(w);
    store->loadSelectedAudio(false);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    ASSERT_TRUE(QDir().mkpath(trash));
    // The trash keeps its content in a folder named files. A plain file in that place makes
    // creating or entering the folder fail with "Not a directory".
    QFile(trash + "/files").open(QIODevice::WriteOnly);

    store->deleteTake(held.id);

    EXPECT_EQ(store->alert(), QStringLiteral("Could not move the take to the Trash: Not a directory"));
    EXPECT_EQ(store->workspace(), w);
    EXPECT_EQ(storedWorkspace(), w);
    EXPECT_TRUE(QFile::exists(fileOf(held)));
    // The player had already let go of the file before the move was tried, and it is not loaded
    // again after the failure.
    EXPECT_EQ(store->player().loadedURL(), std::nullopt);
    EXPECT_EQ(store->notice(), std::nullopt);
}

// A star belongs to the take alone, so flipping it must not move the project's modified time. It
// still has to reach the disk.
TEST_F(StoreTakesTest, AFavouriteFlipsAndIsAlwaysStoredWithoutTouchingTheProject) {
    const Workspace w = threeTakes();
    const QUuid id = w.projects[0].segments[0].takes[0].id;
    const auto store = storeOn(w);
    const auto favorite = [&] { return first(*store).takes[0].favorite; };

    store->toggleFavorite(id);
    EXPECT_EQ(favorite(), true);
    EXPECT_TRUE(store->saving());
    store->toggleFavorite(id);
    EXPECT_EQ(favorite(), false);
    // Still the time the project started with, where deleting or selecting a take would have set
    // it to *fakes.now.
    EXPECT_EQ(store->workspace().projects[0].modified, earlier());
    ASSERT_TRUE(waitUntil([&] { return !store->saving(); }));
    EXPECT_EQ(storedWorkspace().projects[0].segments[0].takes[0].favorite, false);

    // An id that no take has changes nothing, so no save may start; with the earlier save
    // finished, saving() has to stay false.
    store->toggleFavorite(QUuid::createUuid());
    EXPECT_FALSE(store->saving());
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

// Entries are gathered across projects and segments and sorted by creation time, newest first.
// Equal times fall back on the stored order: project, then segment, then take.
TEST_F(StoreTakesTest, HistoryIsNewestFirstAndTakesOfTheSameTimeKeepTheirStoredOrder) {
    Workspace w = threeTakes();
    VoiceProject other = projectWith("Q", 1);
    other.segments[0].takes = {takeWithFile(20), takeWithFile(5)};
    w.projects.push_back(other);
    // Taken after the push_back above, because growing the project list may move its elements and
    // leave an earlier reference dangling.
    QList<AudioTake>& mine = w.projects[0].segments[0].takes;
    mine.push_back(takeWithFile(20));
    w.projects[0].segments[1].takes = {takeWithFile(20)};
    const auto store = storeOn(w);

    struct Row {
        QUuid take;
        QString project;
        QString segment;
        bool selected;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (const HistoryEntry& e : store->historyEntries()) {
        rows.push_back({e.id(), e.projectName, e.segmentName, e.isSelected});
        // Looking the project up by name works here because the two names differ; it ties the
        // entry's projectID to the name shown beside it.
        const VoiceProject& project = *std::find_if(w.projects.begin(), w.projects.end(),
                                                    [&](const VoiceProject& p) { return p.name == e.projectName; });
        EXPECT_EQ(e.projectID, project.id);
    }
    const Segment& s2 = w.projects[0].segments[1];
    // By age this reads 5, 10, four times 20, then 30. The four tied takes come as P s1 (its
    // second and fourth take), P s2, then Q s1. Only the take chosen in threeTakes counts as
    // selected.
    const std::vector<Row> expected = {
        {other.segments[0].takes[1].id, "Q", "s1", false},
        {mine[2].id, "P", "s1", false},
        {mine[1].id, "P", "s1", true},
        {mine[3].id, "P", "s1", false},
        {s2.takes[0].id, "P", "s2", false},
        {other.segments[0].takes[0].id, "Q", "s1", false},
        {mine[0].id, "P", "s1", false},
    };
    EXPECT_TRUE(rows == expected);
}

// The history is kept between reads: after every kind of change it equals the list gathered and sorted afresh.
TEST_F(StoreTakesTest, TheKeptHistoryFollowsEveryChangeAsIfSortedAfresh) {
    // Builds the expected list from the workspace alone, so it shares nothing with the list the
    // store keeps.
    const auto afresh = [](const Workspace& w) {
        std::vector<HistoryEntry> entries;
        for (const VoiceProject& p : w.projects) {
            for (const Segment& s : p.segments) {
                for (const AudioTake& t : s.takes) {
                    entries.push_back({t, p.id, p.name, s.id, s.name, s.selectedTakeID == t.id});
                }
            }
        }
        // Must be the stable sort: with std::sort, takes of the same time could change places and
        // the comparison would fail at random.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const HistoryEntry& a, const HistoryEntry& b) { return a.take.created > b.take.created; });
        return entries;
    };
    // The form of std::equal with both ends also reports lists of different length as unequal, so
    // a lost or surplus entry is caught.
    const auto same = [](const std::vector<HistoryEntry>& a, const std::vector<HistoryEntry>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HistoryEntry& x, const HistoryEntry& y) {
            return x.take == y.take && x.projectID == y.projectID && x.projectName == y.projectName &&
                   x.segmentID == y.segmentID && x.segmentName == y.segmentName && x.isSelected == y.isSelected;
        });
    };
    Workspace w = threeTakes();
    VoiceProject other = projectWith("Q", 1);
    other.segments[0].takes = {takeWithFile(20), takeWithFile(5)};
    w.projects.push_back(other);
    const auto store = storeOn(w);
    const QUuid tied = w.projects[0].segments[0].takes[1].id;
    using Edit = std::function<void(StudioStore&)>;
    // The edits run in this order on one store and build on each other. After the swap,
    // projects[0] is the one made as Q and projects[1] the one made as P, and the later indexes
    // rely on that.
    const std::vector<std::pair<const char*, Edit>> changes = {
        {"a star", [&](StudioStore& s) { s.toggleFavorite(tied); }},
        {"a project renamed", [&](StudioStore& s) { s.renameProject(other.id, QStringLiteral("Renamed")); }},
        {"the projects swapped, so tied takes change places",
         [](StudioStore& s) { s.editWorkspace([](Workspace& x) { std::swap(x.projects[0], x.projects[1]); }); }},
        {"a new take of the same time",
         [&](StudioStore& s) {
             s.editWorkspace([&](Workspace& x) { x.projects[1].segments[1].takes.push_back(takeWithFile(20)); });
         }},
        {"a newer take", [&](StudioStore& s) {
             s.editWorkspace([&](Workspace& x) { x.projects[0].segments[0].takes.push_back(takeWithFile(1)); });
         }},
        {"another take selected", [&](StudioStore& s) { s.selectTake(tied); }},
        {"a take made older",
         [](StudioStore& s) {
             s.editWorkspace([](Workspace& x) {
                 AudioTake& take = x.projects[1].segments[0].takes[0];
                 take.created = take.created.addSecs(-3600);
             });
         }},
        {"a take deleted", [&](StudioStore& s) { s.deleteTake(tied); }},
        {"a segment renamed",
         [](StudioStore& s) { s.editWorkspace([](Workspace& x) { x.projects[1].segments[1].name = "renamed"; }); }},
    };
    // Reading once before the first edit makes sure there is a list to keep, so even the first
    // change is tested against it.
    EXPECT_TRUE(same(store->historyEntries(), afresh(store->workspace())));
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change(*store);
        EXPECT_TRUE(same(store->historyEntries(), afresh(store->workspace())));
    }
    // Three takes in P and two in Q, plus two added, minus one deleted.
    EXPECT_EQ(store->historyEntries().size(), 6u);
}

// Restoring copies a take's text, voice, delivery and quality back into the project, selects the
// take and its segment and loads its audio without playing. The text is sourceText where the take
// has one, otherwise the text that was spoken.
TEST_F(StoreTakesTest, RestoringATakeBringsBackTheUsersWordingAndTheVoiceThatStillExists) {
    const VoiceProfile kept{.name = "kept"};
    const QUuid deletedVoice = QUuid::createUuid();
    const QString wording = QStringLiteral("The CPU reads this.");
    const QString respelled = PronunciationRule::apply(PronunciationRule::defaultRules(), wording);
    // If the default rules left the sentence alone, the first two cases would expect the same text
    // and could not tell the two sources apart.
    ASSERT_NE(respelled, wording);
    struct Case {
        const char* name;
        std::optional<QString> sourceText;
        std::optional<QUuid> takeVoice;
        QString expectedText;
        std::optional<QUuid> expectedVoice;
    };
    const Case cases[] = {
        {"the wording before the dictionary", wording, kept.id, wording, kept.id},
        {"an older take without it", std::nullopt, kept.id, respelled, kept.id},
        {"the model's own voice", wording, std::nullopt, wording, std::nullopt},
        {"a deleted voice profile", wording, deletedVoice, wording, QUuid("{00000000-0000-0000-0000-00000000000a}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w = threeTakes();
        w.voices = {kept};
        VoiceProject& project = w.projects[0];
        // The voice the project has before restoring. A take whose voice is no longer among the
        // profiles must leave it in place, while a take with no voice at all clears it.
        project.voiceID = QUuid("{00000000-0000-0000-0000-00000000000a}");
        project.quality = Quality::quick;
        AudioTake take = takeWithFile();
        take.text = respelled;
        take.sourceText = c.sourceText;
        take.voiceID = c.takeVoice;
        take.delivery = "warm";
        take.quality = Quality::detailed;
        take.speed = 1.5;
        take.pitch = 2;
        project.segments[1].takes.push_back(take);
        const auto store = storeOn(w);

        store->restoreTake(take, project.segments[1].id);

        const VoiceProject& restored = store->workspace().projects[0];
        EXPECT_EQ(restored.segments[1].text, c.expectedText);
        EXPECT_EQ(restored.segments[1].selectedTakeID, take.id);
        // The take was made with speed 1.5 and pitch 2, but neither is carried over: segment and
        // project end up without values of their own.
        EXPECT_EQ(restored.segments[1].speed, std::nullopt);
        EXPECT_EQ(restored.segments[1].pitch, std::nullopt);
        EXPECT_EQ(restored.voiceID, c.expectedVoice);
        EXPECT_EQ(restored.delivery, "warm");
        EXPECT_EQ(restored.quality, Quality::detailed);
        EXPECT_EQ(restored.speed, std::nullopt);
        EXPECT_EQ(restored.modified, *fakes.now);
        // The store started on the first segment, so the selection has to follow the restored take
        // to the second.
        EXPECT_EQ(store->workspace().selectedSegment, project.segments[1].id);
        EXPECT_EQ(store->notice(), QStringLiteral("Restored script and voice settings from selected take."));
        EXPECT_EQ(storedWorkspace(), store->workspace());
        EXPECT_FALSE(store->saving());
        EXPECT_EQ(store->player().loadedURL(), fileOf(take));
        EXPECT_FALSE(store->player().isPlaying());
    }
}

// The entry lies in a project, segment and take that are all not the current ones, so one call has
// to switch all three and the page as well.
TEST_F(StoreTakesTest, OpeningATakeOfAnotherProjectShowsItInTheStudioWithoutPlaying) {
    Workspace w = threeTakes();
    VoiceProject other = projectWith("Q", 3);
    other.segments[2].takes = {takeWithFile(50), takeWithFile(40)};
    other.segments[2].selectedTakeID = other.segments[2].takes[1].id;
    w.projects.push_back(other);
    const auto store = storeOn(w);
    store->loadSelectedAudio(true);
    store->setPage(AppPage::history);
    // The last history entry is the oldest take, aged 50. It is not the selected one of its
    // segment, which is aged 40, so opening it must change the selection too.
    const HistoryEntry entry = store->historyEntries().back();
    ASSERT_EQ(entry.id(), other.segments[2].takes[0].id);

    store->openTake(entry);

    EXPECT_EQ(store->project()->id, other.id);
    EXPECT_EQ(store->segment()->id, other.segments[2].id);
    EXPECT_EQ(store->segment()->selectedTakeID, entry.id());
    EXPECT_EQ(store->project()->modified, *fakes.now);
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_EQ(store->player().loadedURL(), fileOf(entry.take));
    EXPECT_FALSE(store->player().isPlaying());
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

// Selecting changes the segment that is current in the store, stamps the project as modified and
// leaves the save for later. The second argument decides whether the take also starts to play.
TEST_F(StoreTakesTest, SelectingATakeChoosesItForTheSelectedSegmentAndPlaysItWhenAsked) {
    const Workspace w = threeTakes();
    const QList<AudioTake>& takes = w.projects[0].segments[0].takes;
    const auto store = storeOn(w);

    store->selectTake(takes[0].id, true);
    EXPECT_EQ(first(*store).selectedTakeID, takes[0].id);
    EXPECT_EQ(store->player().loadedURL(), fileOf(takes[0]));
    EXPECT_TRUE(store->player().isPlaying());
    EXPECT_EQ(store->workspace().projects[0].modified, *fakes.now);
    EXPECT_TRUE(store->saving());

    // A project without segments has no segment to choose for.
    store->mutateProject([](VoiceProject& p) { p.segments.clear(); });
    // Copied after the segments are cleared, so the comparison shows only what selectTake does.
    // The id is still readable because it comes from the test's own workspace, not the store's.
    const Workspace before = store->workspace();
    store->selectTake(takes[2].id, false);
    EXPECT_EQ(store->workspace(), before);
}

}  // namespace
