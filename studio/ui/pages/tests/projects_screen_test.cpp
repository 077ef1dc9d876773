/*
 * Checks the projects page from its cards: their order, titles, summaries and relative times, and
 * what clicking a card or choosing from its menu does to the store. Tests fill a workspace with
 * projects, open it, show the page and then find cards by the accessible name of their body. Ids
 * in the local workspace stay the same in the store, so the tests use them to select projects and
 * to compare results. The clock is the harness's own, so ages and ordering are exact.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "page_store_fixture.h"
#include "ui/pages/project_card.h"
#include "ui/pages/projects_screen.h"
#include "ui/pages/relative_time.h"
#include "ui/sheets/clamped_label.h"

namespace {

class ProjectsScreenTest : public PageStoreFixture {
protected:
    void show() { page = shown(std::make_unique<ProjectsScreen>(*store)); }

    // Lists the names in the order the page holds its cards, which makes it the check for sorting
    // as well as for content.
    QStringList cardNames() const {
        QStringList names;
        for (ProjectCard* card : page->cards()) names << card->body()->accessibleName();
        return names;
    }

    // Gives null when no card bears exactly this name. The tests use the result directly, so they
    // must ask for the name as it currently is, after any rename has settled.
    ProjectCard* card(const QString& name) const {
        for (ProjectCard* candidate : page->cards()) {
            if (candidate->body()->accessibleName() == name) return candidate;
        }
        return nullptr;
    }

    // Item texts are compared exactly, including the "…" at the end of some. A text that matches
    // nothing triggers nothing, and the mistake shows only in the checks that follow.
    void choose(ProjectCard* card, const QString& item) {
        for (QAction* action : card->menu()->actions()) {
            if (action->text() == item) action->trigger();
        }
        settle();
    }

    static VoiceProject project(const QString& name, const QDateTime& modified) {
        VoiceProject made;
        made.name = name;
        made.modified = modified;
        return made;
    }

    // Belongs to the derived class, so it is destroyed before the base fixture's store, on which
    // the page was built.
    std::unique_ptr<ProjectsScreen> page;
};

TEST_F(ProjectsScreenTest, CardsRunNewestFirstAndEqualTimesKeepTheWorkspaceOrder) {
    const QDateTime now = *fakes.now;
    Workspace workspace;
    // Newest is 60 seconds ahead, the two ties share one time and Old is two days back. Tie A
    // comes before Tie B only because the workspace lists it first.
    workspace.projects = {project(QStringLiteral("Old"), now.addDays(-2)), project(QStringLiteral("Tie A"), now),
                          project(QStringLiteral("Newest"), now.addSecs(60)), project(QStringLiteral("Tie B"), now)};
    workspace.completedOnboarding = true;
    open(workspace);
    show();
    EXPECT_EQ(cardNames(), (QStringList{QStringLiteral("Newest"), QStringLiteral("Tie A"), QStringLiteral("Tie B"),
                                       QStringLiteral("Old")}));

    *fakes.now = now.addSecs(120);
    // mutateProject edits the selected project, so the selection must come first. The clock now
    // stands 120 seconds on, past Newest at 60, so the edit moves this card from last to first.
    store->selectProject(workspace.projects.front().id);
    store->mutateProject([](VoiceProject& edited) { edited.name = QStringLiteral("Old, just edited"); });
    settle();
    EXPECT_EQ(cardNames().front(), QStringLiteral("Old, just edited"));
}

TEST_F(ProjectsScreenTest, ALongTitleEndsInAnEllipsisAndTitlesOfARowLineUpAtTheTop) {
    const QString long_ = QStringLiteral("The Lighthouse Keeper's Long Night on the Rocks, and the Ships That Never "
                                         "Came Home Again, Chapter One");
    Workspace workspace;
    workspace.projects = {project(long_, *fakes.now), project(QStringLiteral("Short"), fakes.now->addSecs(-60))};
    workspace.completedOnboarding = true;
    open(workspace);
    show();
    const ClampedLabel* cut = card(long_)->findChild<ClampedLabel*>("name");
    const ClampedLabel* whole = card(QStringLiteral("Short"))->findChild<ClampedLabel*>("name");
    // The title is clamped to two lines; the full text stays available in the card's tooltip,
    // checked below.
    ASSERT_EQ(cut->shownLines().size(), 2);
    EXPECT_TRUE(cut->shownLines().back().endsWith(u'…'));
    EXPECT_EQ(whole->shownLines(), QStringList{"Short"});
    EXPECT_EQ(card(long_)->body()->toolTip(), long_);
    // Both positions are mapped to the page, since each label's own coordinates start at its
    // parent. A two-line title and a one-line title must start at the same height.
    EXPECT_EQ(cut->mapTo(page.get(), QPoint()).y(), whole->mapTo(page.get(), QPoint()).y());
}

TEST_F(ProjectsScreenTest, SummariesCountEveryTakeAndNameTheVoice) {
    Workspace workspace = workspaceWith({takeWithFile(QStringLiteral("a"), *fakes.now)});
    // This refers into the projects vector, so it must not be used after the push_back of the
    // second project, which may move the elements.
    VoiceProject& narration = workspace.projects.front();
    narration.segments.push_back(Segment{.name = QStringLiteral("Part 2")});
    narration.segments.back().takes = {takeWithFile(QStringLiteral("b"), *fakes.now),
                                       takeWithFile(QStringLiteral("c"), *fakes.now)};
    VoiceProfile mira{.name = QStringLiteral("Mira")};
    workspace.voices = {mira};
    narration.voiceID = mira.id;
    VoiceProject lost = project(QStringLiteral("Lost voice"), *fakes.now);
    // A fresh id matches no voice in the workspace, so the summary falls back to "Studio voice".
    lost.voiceID = QUuid::createUuid();
    // A new project already has a segment, which is why front() can be used without adding one.
    lost.segments.front().takes = {takeWithFile(QStringLiteral("d"), *fakes.now)};
    workspace.projects.push_back(lost);
    open(workspace);
    show();
    // Part 1 holds one take and Part 2 holds two, so the count is 3 across both segments and not
    // just the selected takes.
    EXPECT_EQ(card(QStringLiteral("Narration"))->summaryLabel()->text(),
              QStringLiteral("2 segment(s) · 3 take(s) · Mira"));
    EXPECT_EQ(card(QStringLiteral("Lost voice"))->summaryLabel()->text(),
              QStringLiteral("1 segment(s) · 1 take(s) · Studio voice"));
}

TEST_F(ProjectsScreenTest, RelativeTimesSayHowLongAgo) {
    const QDateTime now = *fakes.now;
    EXPECT_EQ(relativeTime(now.addSecs(-30), now), QStringLiteral("just now"));
    EXPECT_EQ(relativeTime(now.addSecs(-60), now), QStringLiteral("1 minute ago"));
    // 359 seconds is almost six minutes, but the age is rounded down to whole units and gives 5.
    EXPECT_EQ(relativeTime(now.addSecs(-5 * 60 - 59), now), QStringLiteral("5 minutes ago"));
    EXPECT_EQ(relativeTime(now.addDays(-3), now), QStringLiteral("3 days ago"));
    // A time ahead of the clock is worded as "in …" rather than as an age.
    EXPECT_EQ(relativeTime(now.addSecs(7200), now), QStringLiteral("in 2 hours"));
}

TEST_F(ProjectsScreenTest, TheCardAndOpenInStudioOpenTheProjectAndDuplicateCopiesIt) {
    Workspace workspace;
    workspace.projects = {project(QStringLiteral("First"), *fakes.now), project(QStringLiteral("Second"), *fakes.now)};
    workspace.completedOnboarding = true;
    open(workspace);
    show();
    QTest::mouseClick(card(QStringLiteral("Second"))->body(), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->workspace().selectedProject, workspace.projects[1].id);
    EXPECT_EQ(store->page(), AppPage::studio);
    // Opening a project switched to the studio page, so the test goes back for the next switch to
    // be visible.
    store->setPage(AppPage::projects);
    choose(card(QStringLiteral("First")), QStringLiteral("Open in Studio"));
    EXPECT_EQ(store->workspace().selectedProject, workspace.projects[0].id);

    store->setPage(AppPage::projects);
    choose(card(QStringLiteral("Second")), QStringLiteral("Duplicate Project"));
    // The copy is placed at the front of the workspace's list, and duplicating also moves to the
    // studio page.
    EXPECT_EQ(store->workspace().projects.front().name, QStringLiteral("Second copy"));
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_EQ(cardNames().size(), 3);
}

TEST_F(ProjectsScreenTest, TrashDeletesTheChosenProjectAfterAResortAndNamesItAsItWas) {
    const QDateTime now = *fakes.now;
    Workspace workspace;
    workspace.projects = {project(QStringLiteral("Keep"), now.addDays(-1)), project(QStringLiteral("Drop"), now)};
    workspace.completedOnboarding = true;
    open(workspace);
    show();
    choose(card(QStringLiteral("Drop")), QStringLiteral("Move to Trash…"));
    // Cancel must leave both projects in place; the same card is then asked about again.
    answer(page->deleteConfirmation(), QStringLiteral("Cancel"));
    EXPECT_EQ(store->workspace().projects.size(), 2u);

    choose(card(QStringLiteral("Drop")), QStringLiteral("Move to Trash…"));
    QMessageBox* box = page->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    // While the box is open, Drop is renamed and Keep is moved ahead of it. Drop was the first
    // card and is now the second, so a box that remembered a position would delete Keep.
    store->selectProject(workspace.projects[1].id);
    store->mutateProject([](VoiceProject& edited) { edited.name = QStringLiteral("Renamed"); });
    store->selectProject(workspace.projects[0].id);
    store->mutateProject([](VoiceProject& edited) { edited.modified = edited.modified.addDays(2); });
    settle();
    ASSERT_EQ(cardNames(), (QStringList{QStringLiteral("Keep"), QStringLiteral("Renamed")}));
    // The question keeps the name the project had when the box opened, although the card already
    // says "Renamed".
    EXPECT_EQ(box->text(), QStringLiteral("Move project “Drop” and its takes to Trash?"));
    answer(box, QStringLiteral("Move to Trash"));
    ASSERT_EQ(store->workspace().projects.size(), 1u);
    EXPECT_EQ(store->workspace().projects.front().name, QStringLiteral("Keep"));
}

TEST_F(ProjectsScreenTest, DeletingTheLastProjectLeavesAnUntitledOne) {
    Workspace workspace;
    workspace.projects = {project(QStringLiteral("Only"), *fakes.now)};
    workspace.completedOnboarding = true;
    open(workspace);
    show();
    choose(card(QStringLiteral("Only")), QStringLiteral("Move to Trash…"));
    answer(page->deleteConfirmation(), QStringLiteral("Move to Trash"));
    // The store replaces the last project with a new one, so the page still has a card and its
    // empty state stays hidden.
    EXPECT_EQ(cardNames(), QStringList{QStringLiteral("Untitled narration")});
    EXPECT_FALSE(page->emptyState()->isVisible());
}

}  // namespace
