/*
 * Exercises creating, renaming, copying, deleting, selecting and editing projects. Each test
 * builds a Workspace value, opens a store on it and keeps the value, so ids and earlier contents
 * stay at hand for comparison. After an action the tests look at the store's workspace, its
 * selection, page, player and messages, and mostly also at the stored copy. The fake clock
 * supplies the expected modification stamps.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "editing_fixture.h"

namespace {

// The script expected in the opening segment of the project that replaces the last one deleted.
const QString kGreeting = QStringLiteral("မင်္ဂလာပါ။ Fennimar Voice မှ ကြိုဆိုပါတယ်။");

class StoreProjectsTest : public EditingFixture {
protected:
    // Projects A, B and C of two segments each, B selected with its second segment.
    Workspace threeProjects() const {
        // The selection sits on neither the first project nor the first segment, so a fall back to
        // the first of either shows up in a test.
        Workspace w;
        w.projects = {projectWith("A", 2), projectWith("B", 2), projectWith("C", 2)};
        w.selectedProject = w.projects[1].id;
        w.selectedSegment = w.projects[1].segments[1].id;
        return w;
    }
    // Keeps the order of the projects, so a comparison also checks where a new one was put.
    static std::vector<QString> names(const Workspace& w) {
        std::vector<QString> out;
        for (const VoiceProject& p : w.projects) out.push_back(p.name);
        return out;
    }
};

// "é" written as e and a combining accent is one character of two code units.
TEST_F(StoreProjectsTest, NamesAreCutInUserPerceivedCharacters) {
    // Eighty of these are 160 code units; a limit counted in code units would keep only forty of
    // them and fail the rows below.
    const QString e = QStringLiteral("e\u0301");
    using Act = std::function<void(StudioStore&, const VoiceProject&)>;
    // The actions get the source project as a separate value and reach the store's own one through
    // its id.
    const Act copyProject = [](StudioStore& s, const VoiceProject& p) { s.duplicateProject(p.id); };
    const Act copySegment = [](StudioStore& s, const VoiceProject& p) { s.duplicateSegment(p.segments[0].id); };
    const auto rename = [](const QString& name) -> Act {
        return [name](StudioStore& s, const VoiceProject& p) { s.renameProject(p.id, name); };
    };
    const auto create = [](const QString& name) -> Act {
        return [name](StudioStore& s, const VoiceProject&) { s.createProject(name); };
    };
    struct Case {
        const char* name;
        QString source;  // the name of the project, or of its segment for a segment's copy
        Act act;
        QString expected;  // the first project's name, or the copied segment's
        bool segment;
    };
    // Projects are cut at 80 characters and segments at 60, after " copy" is appended: 78 + 5 = 83
    // is cut to 80 and leaves " c", 58 + 5 = 63 is cut to 60 and leaves " c" as well. A name
    // already at the limit loses the whole suffix, so the copy has the same name. Creating keeps
    // surrounding spaces, while renaming trims first: a space and 81 characters end as 80
    // characters, not as a space and 79.
    const Case cases[] = {
        {"created with spaces around", "Source", create("  Essay \n"), "  Essay \n", false},
        {"created with 81 characters", "Source", create(e.repeated(81)), e.repeated(80), false},
        {"renamed with spaces around", "Source", rename("  Essay \n"), "Essay", false},
        {"renamed to 81 characters after trimming", "Source", rename(" " + e.repeated(81)), e.repeated(80), false},
        {"a project of 78 characters copied", e.repeated(78), copyProject, e.repeated(78) + " c", false},
        {"a project of 80 characters copied", e.repeated(80), copyProject, e.repeated(80), false},
        {"a copy copied", "Short copy", copyProject, "Short copy copy", false},
        {"a segment of 58 characters copied", e.repeated(58), copySegment, e.repeated(58) + " c", true},
        {"a segment of 60 characters copied", e.repeated(60), copySegment, e.repeated(60), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        // Holds a single segment, so its copy can only be found at index 1.
        VoiceProject source = projectWith("Source", 1);
        (c.segment ? source.segments[0].name : source.name) = c.source;
        w.projects = {source};
        w.selectedProject = source.id;
        const auto store = storeOn(w);

        c.act(*store, source);

        // A created or copied project is put in front, hence index 0, which is also where the
        // renamed one stands. A copied segment follows its source.
        const QString& name = c.segment ? store->project()->segments[1].name : store->workspace().projects[0].name;
        EXPECT_EQ(name, c.expected);
        EXPECT_EQ(storedWorkspace(), store->workspace());
    }
}

TEST_F(StoreProjectsTest, ABlankNameCreatesAndRenamesNothing) {
    const Workspace w = threeProjects();
    const auto store = storeOn(w);
    // Blank covers a null string and Unicode white space such as the ideographic space U+3000, not
    // just the ASCII kind.
    for (const QString& blank : {QString(), QStringLiteral(" \n\t\u3000")}) {
        store->createProject(blank);
        store->renameProject(w.projects[0].id, blank);
    }
    // An id that no project has is ignored without an alert.
    store->renameProject(QUuid::createUuid(), "Lost");
    EXPECT_EQ(store->workspace(), w);
    EXPECT_EQ(store->alert(), std::nullopt);
}

TEST_F(StoreProjectsTest, ANewProjectComesFirstSelectedWithItsSegmentAndTheEmptyPlayer) {
    const Workspace w = threeProjects();
    const auto store = storeOn(w);
    // Another page and a playing file are set up first, so that switching to the studio and
    // emptying the player are visible changes.
    store->setPage(AppPage::projects);
    store->player().load(workspaceFile(), true);

    store->createProject("Essay");

    // Taken after the call, because inserting in front moves the elements of the vector. It stays
    // valid as nothing below changes the projects.
    const VoiceProject& created = store->workspace().projects.front();
    EXPECT_EQ(names(store->workspace()), (std::vector<QString>{"Essay", "A", "B", "C"}));
    EXPECT_EQ(created.modified, *fakes.now);
    ASSERT_EQ(created.segments.size(), 1u);
    EXPECT_EQ(created.segments[0].name, "Opening");
    // Compares addresses: project() points at the element in the workspace itself, not at a copy
    // of it.
    EXPECT_EQ(store->project(), &created);
    EXPECT_EQ(store->workspace().selectedSegment, created.segments[0].id);
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_EQ(store->player().loadedURL(), std::nullopt);
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

TEST_F(StoreProjectsTest, ACopyKeepsOnlyTheVoiceQualityDeliveryPauseAndScript) {
    Workspace w = threeProjects();
    const VoiceProject empty = projectWith("Empty", 0);
    w.projects.push_back(empty);
    // Taken after the push_back above, which may reallocate the vector and would leave an earlier
    // reference dangling.
    VoiceProject& source = w.projects[2];
    source.voiceID = QUuid::createUuid();
    source.quality = Quality::detailed;
    source.delivery = "whispered";
    source.pause = 1.25;
    // The settings from here down to trimSilence stay behind: the expected copy does not name
    // them, so they must be at their defaults.
    source.speed = 1.2;
    source.pitch = -1;
    source.lufsTarget = -16;
    source.normalizeAudio = false;
    source.bgmPath = path("music.wav");
    source.bgmVolume = 0.5;
    source.bgmAutoDuck = false;
    source.trimSilence = true;
    source.segments[0].text = "first words";
    // Of a segment only the name and the text are copied. Takes, the selected take and the
    // segment's own speed and pitch are not.
    source.segments[0].takes = {takeWithFile()};
    source.segments[0].selectedTakeID = source.segments[0].takes[0].id;
    source.segments[0].speed = 0.8;
    source.segments[1].pitch = 3;
    const auto store = storeOn(w);

    store->duplicateProject(source.id);

    const VoiceProject& copy = store->workspace().projects.front();
    // The new ids cannot be known beforehand, so they are taken from the copy; the inequalities
    // below then show that none was reused from the source.
    VoiceProject expected{.id = copy.id,
                          .name = "C copy",
                          .modified = *fakes.now,
                          .voiceID = source.voiceID,
                          .quality = Quality::detailed,
                          .delivery = "whispered",
                          .pause = 1.25,
                          .segments = {Segment{.id = copy.segments[0].id, .name = "s1", .text = "first words"},
                                       Segment{.id = copy.segments[1].id, .name = "s2"}}};
    EXPECT_EQ(copy, expected);
    EXPECT_NE(copy.id, source.id);
    EXPECT_NE(copy.segments[0].id, source.segments[0].id);
    EXPECT_NE(copy.segments[1].id, source.segments[1].id);
    // The copy is selected together with its first segment, whatever was selected before.
    EXPECT_EQ(store->project(), &copy);
    EXPECT_EQ(store->workspace().selectedSegment, copy.segments[0].id);
    EXPECT_EQ(store->notice(), QStringLiteral("Duplicated “C”."));
    EXPECT_EQ(storedWorkspace(), store->workspace());

    // A source without segments still yields a copy with one, so the selected project has
    // something to edit. This call puts another project in front, so the reference to the first
    // copy must not be used after it.
    store->duplicateProject(empty.id);
    ASSERT_EQ(store->project()->segments.size(), 1u);
    EXPECT_EQ(store->project()->segments[0].name, "Opening");
}

TEST_F(StoreProjectsTest, DeletingAProjectTrashesItsTakesAndRepairsTheSelection) {
    struct Case {
        const char* name;
        std::vector<int> projects;  // of A, B and C
        int deleted;
        std::vector<QString> left;
        int selectedProject;  // index into what is left; -1: the replacement
        bool segmentKept;
    };
    // Deleting C leaves B and its second segment selected. Deleting the selected B moves the
    // selection to A, the first one left, and not to the neighbour C. Deleting the only project
    // brings in a fresh replacement.
    const Case cases[] = {
        {"an unselected project", {0, 1, 2}, 2, {"A", "B"}, 1, true},
        {"the selected project", {0, 1, 2}, 1, {"A", "C"}, 0, false},
        {"the last project", {1}, 1, {"Untitled narration"}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trash outlives a round of the loop; files from the round before would otherwise turn
        // up in the set compared below.
        emptyTrash();
        // Kept whole so that the indices of a case keep their meaning: in the last case B is
        // number 1 here but stands at index 0 in the workspace under test.
        Workspace all = threeProjects();
        Workspace w = all;
        w.projects.clear();
        for (int i : c.projects) w.projects.push_back(all.projects[i]);
        VoiceProject& doomed = *std::find_if(w.projects.begin(), w.projects.end(),
                                             [&](const VoiceProject& p) { return p.id == all.projects[c.deleted].id; });
        doomed.segments[0].takes = {takeWithFile(), takeWithFile()};
        doomed.segments[1].takes = {takeWithFile()};
        // This path leads out of the folder, and its file is not expected in the trash: of three
        // takes only the two of the first segment are listed there.
        doomed.segments[1].takes[0].path = "../outside.wav";
        // A failed job does not hold up the deletion, and it is still in the list afterwards
        // although its project is gone.
        w.jobs = {VoiceJob{.projectID = doomed.id, .segmentID = doomed.segments[0].id, .status = JobStatus::failed}};
        const VoiceProject removed = doomed;
        const auto store = storeOn(w);
        // Playing at first, so that the stop caused by the deletion can be seen.
        store->player().load(workspaceFile(), true);

        store->deleteProject(removed.id);

        EXPECT_EQ(names(store->workspace()), c.left);
        EXPECT_EQ(trashed(),
                  (std::set<QString>{fileOf(removed.segments[0].takes[0]), fileOf(removed.segments[0].takes[1])}));
        const VoiceProject& selected = *store->project();
        if (c.selectedProject < 0) {
            // The replacement is stamped with the current time and starts with no voice, balanced
            // quality and a pause of 0.25.
            EXPECT_EQ(selected.modified, *fakes.now);
            EXPECT_EQ(selected.quality, Quality::balanced);
            EXPECT_EQ(selected.pause, 0.25);
            EXPECT_EQ(selected.voiceID, std::nullopt);
            ASSERT_EQ(selected.segments.size(), 1u);
            EXPECT_EQ(selected.segments[0].name, "Opening");
            EXPECT_EQ(selected.segments[0].text, kGreeting);
        } else {
            EXPECT_EQ(&selected, &store->workspace().projects[c.selectedProject]);
        }
        // The selected segment survives only when its project does; otherwise it is the first
        // segment of the project selected instead.
        EXPECT_EQ(store->workspace().selectedSegment,
                  c.segmentKept ? all.projects[1].segments[1].id : selected.segments[0].id);
        EXPECT_EQ(store->notice(), QStringLiteral("Moved “") + removed.name + "” and its audio takes to Trash.");
        EXPECT_EQ(store->workspace().jobs.size(), 1u);
        EXPECT_FALSE(store->player().isPlaying());
        EXPECT_EQ(storedWorkspace(), store->workspace());
    }
}

TEST_F(StoreProjectsTest, AProjectWithAnActiveJobIsNotDeleted) {
    for (JobStatus status : {JobStatus::queued, JobStatus::running}) {
        Workspace w = threeProjects();
        const VoiceProject& doomed = w.projects[0];
        // The job belongs to the second segment, so a job on a segment other than the first is
        // enough to block the whole project.
        w.jobs = {VoiceJob{.projectID = doomed.id, .segmentID = doomed.segments[1].id}};
        auto store = storeOn(w);
        // The status is set on the open store, so the deletion meets exactly the status under
        // test.
        store->editWorkspace([&](Workspace& w) { w.jobs[0].status = status; });
        // Clears earlier messages, so the missing notice at the end shows that the refusal gave an
        // alert and nothing else.
        store->dismissNotice();
        const Workspace before = store->workspace();

        store->deleteProject(doomed.id);

        EXPECT_EQ(store->alert(),
                  QStringLiteral("Finish or cancel pending generation jobs for this project before deleting it."));
        EXPECT_EQ(store->workspace(), before);
        EXPECT_EQ(store->notice(), std::nullopt);
    }
}

TEST_F(StoreProjectsTest, TheDemoProjectLoadsFirstEachTimeAfreshLeavingThePageAndPlayer) {
    const auto store = storeOn(threeProjects());
    store->setPage(AppPage::projects);
    store->player().load(workspaceFile(), true);

    // Loaded twice to show that the second call adds another project with ids of its own and does
    // not reuse the first: three projects become five.
    store->loadSampleProject();
    store->loadSampleProject();

    const std::vector<VoiceProject>& projects = store->workspace().projects;
    ASSERT_EQ(projects.size(), 5u);
    EXPECT_EQ(projects[0].name, projects[1].name);
    EXPECT_NE(projects[0].id, projects[1].id);
    EXPECT_NE(projects[0].segments[0].id, projects[1].segments[0].id);
    EXPECT_EQ(store->project(), &projects[0]);
    EXPECT_EQ(store->workspace().selectedSegment, projects[0].segments[0].id);
    EXPECT_EQ(store->notice(), QStringLiteral("Loaded sample demo project."));
    // Unlike creating a project, loading the demo neither switches to the studio page nor
    // interrupts what is playing.
    EXPECT_EQ(store->page(), AppPage::projects);
    EXPECT_TRUE(store->player().isPlaying());
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

TEST_F(StoreProjectsTest, ChoosingAProjectSelectsItsFirstSegmentAndLoadsItsTakeStopped) {
    Workspace w = threeProjects();
    // Only the first segment of C has a take, so the file in the player shows which segment was
    // chosen.
    w.projects[2].segments[0].takes = {takeWithFile()};
    w.projects[2].segments[0].selectedTakeID = w.projects[2].segments[0].takes[0].id;
    const auto store = storeOn(w);
    store->setPage(AppPage::projects);

    store->selectProject(w.projects[2].id);
    EXPECT_EQ(store->workspace().selectedSegment, w.projects[2].segments[0].id);
    EXPECT_EQ(store->page(), AppPage::studio);
    // The take is loaded but not started; choosing a project makes no sound.
    EXPECT_EQ(store->player().loadedURL(), fileOf(w.projects[2].segments[0].takes[0]));
    EXPECT_FALSE(store->player().isPlaying());
    EXPECT_EQ(storedWorkspace(), store->workspace());

    // An unknown id is selected all the same; the selectors then find nothing.
    const QUuid unknown = QUuid::createUuid();
    store->selectProject(unknown);
    EXPECT_EQ(store->workspace().selectedProject, unknown);
    // The old segment is not kept beside a project it does not belong to, and the player is
    // emptied with it.
    EXPECT_EQ(store->workspace().selectedSegment, std::nullopt);
    EXPECT_EQ(store->project(), nullptr);
    EXPECT_EQ(store->player().loadedURL(), std::nullopt);
}

TEST_F(StoreProjectsTest, EditsStampTheSelectedProjectAndSaveAfterTheDebounce) {
    const Workspace w = threeProjects();
    const auto store = storeOn(w);

    // An unknown segment: nothing to edit, yet the project is stamped and saved.
    store->mutateSegment(QUuid::createUuid(), [](Segment& s) { s.text = "lost"; });
    // project() is B here, the selected one.
    EXPECT_EQ(store->project()->modified, *fakes.now);
    EXPECT_EQ(store->project()->segments, w.projects[1].segments);
    EXPECT_TRUE(store->saving());
    // Comes before the first save has run, so a single wait covers both edits.
    store->mutateSegment(w.projects[1].segments[1].id, [](Segment& s) { s.text = "found"; });
    ASSERT_TRUE(waitUntil([&] { return !store->saving(); }));
    EXPECT_EQ(storedWorkspace().projects[1].segments[1].text, "found");
    EXPECT_EQ(storedWorkspace().projects[1].modified, *fakes.now);
    // The stamp goes to the selected project alone; A keeps its earlier time.
    EXPECT_EQ(storedWorkspace().projects[0].modified, earlier());

    // Without a selected project nothing is edited or saved.
    store->editWorkspace([](Workspace& w) { w.selectedProject.reset(); });
    const Workspace before = store->workspace();
    store->mutateProject([](VoiceProject& p) { p.name = "lost"; });
    EXPECT_EQ(store->workspace(), before);
    // Also shows that editWorkspace by itself asks for no save, since the edit just above went
    // through it.
    EXPECT_FALSE(store->saving());
}

}  // namespace
