/*
 * Sends Return and Escape to the sheets and checks what each key may do: create a project, close a
 * sheet, or nothing at all. Keys go to the widget that has focus, as they would for a user, so
 * presenting a sheet and its initial focus are part of what is tested. The last test blocks the
 * global thread pool so that an export stays in progress while the ways of closing its sheet are
 * tried.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>

#include "sheet_host_fixture.h"
#include "store/engine_seam.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/queue_sheet.h"
#include "ui/sheets/setup_sheet.h"

namespace {

class SheetKeysTest : public SheetHostFixture {};

// Holds back the work of Qt's global thread pool, a background export's among it, while it lives: the pool keeps one
// thread, taken by a task that waits for the end of the hold.
class HeldThreadPool {
public:
    HeldThreadPool() : pool_(*QThreadPool::globalInstance()), threads_(pool_.maxThreadCount()) {
        // With one thread allowed and the first task waiting on the semaphore, work started later
        // stays queued until the release.
        pool_.setMaxThreadCount(1);
        pool_.start([this] { end_.acquire(); });
    }
    ~HeldThreadPool() {
        end_.release();
        pool_.setMaxThreadCount(threads_);
    }
    HeldThreadPool(const HeldThreadPool&) = delete;
    HeldThreadPool& operator=(const HeldThreadPool&) = delete;

private:
    QThreadPool& pool_;
    // Declared after pool_, since members are initialised in order and this one reads the count
    // from it before the constructor lowers it.
    const int threads_;
    QSemaphore end_;
};

TEST_F(SheetKeysTest, ReturnWithTheDefaultNameCreatesTheProjectFirstSelectedOnTheStudioPage) {
    open(narration({QStringLiteral("Hello there.")}));
    // Starts on another page, so that ending on the studio page proves that creating the project
    // switched to it.
    store->setPage(AppPage::projects);
    ASSERT_NE(present<NewProjectSheet>(&StudioStore::setNewProjectVisible), nullptr);
    // press() targets the focused widget, so this confirms that Return is typed into the name
    // field.
    ASSERT_EQ(current()->focusWidget(), find<QLineEdit>(QStringLiteral("projectName")));
    press(Qt::Key_Return);
    settle();

    const auto& projects = store->workspace().projects;
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects.front().name, "Untitled narration");
    EXPECT_EQ(store->workspace().selectedProject, projects.front().id);
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_FALSE(store->newProjectVisible());
    EXPECT_EQ(current(), nullptr);
}

TEST_F(SheetKeysTest, ReturnDoesNothingWhileTheCompletingButtonIsDisabled) {
    open(narration({QStringLiteral("Hello there.")}));
    ASSERT_NE(present<NewProjectSheet>(&StudioStore::setNewProjectVisible), nullptr);
    // A name of nothing but spaces and a tab counts as empty and disables the button.
    find<QLineEdit>(QStringLiteral("projectName"))->setText(QStringLiteral("  \t "));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("createProject"))->isEnabled());
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(store->workspace().projects.size(), 1u);
    EXPECT_TRUE(store->newProjectVisible());
    store->setNewProjectVisible(false);

    Workspace fresh = narration({QStringLiteral("Hello there.")});
    fresh.completedOnboarding = false;
    open(fresh, false);
    // A check in progress keeps the start button disabled, so Return has nothing to trigger and
    // onboarding stays unfinished.
    EngineSeam::setChecking(*store, true);
    ASSERT_NE(present<SetupSheet>(&StudioStore::setSetupVisible), nullptr);
    press(Qt::Key_Return);
    settle();
    EXPECT_TRUE(store->setupVisible());
    EXPECT_FALSE(store->workspace().completedOnboarding);
}

TEST_F(SheetKeysTest, OnlyTheCompletingButtonsAndDoneTakeReturn) {
    Workspace workspace = narration({QStringLiteral("Hello there.")});
    giveTake(workspace, 0);
    open(workspace);
    ASSERT_NE(present<QueueSheet>(&StudioStore::setQueueVisible), nullptr);
    // Done is the queue's button for Return, so the key closes the sheet.
    press(Qt::Key_Return);
    settle();
    EXPECT_FALSE(store->queueVisible());

    ASSERT_NE(present<ExportSheet>(&StudioStore::setExportVisible), nullptr);
    press(Qt::Key_Return);
    settle();
    EXPECT_TRUE(store->exportVisible());
    // Return must not start an export: the sheet stays open and no file panel was asked for.
    EXPECT_TRUE(views.filePanels->requests.empty());
}

TEST_F(SheetKeysTest, EscapeClosesTheSetupSheetWithoutCompletingOnboarding) {
    Workspace fresh = narration({QStringLiteral("Hello there.")});
    fresh.completedOnboarding = false;
    open(fresh);
    ASSERT_NE(present<SetupSheet>(&StudioStore::setSetupVisible), nullptr);
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(store->setupVisible());
    EXPECT_EQ(current(), nullptr);
    EXPECT_FALSE(store->workspace().completedOnboarding);
    // The store and the disk are both checked, so the sheet will come up again at the next start.
    EXPECT_FALSE(storedWorkspace().completedOnboarding);
}

TEST_F(SheetKeysTest, EscapeAndTheHeaderCloseAreRefusedWhileAnExportRuns) {
    Workspace workspace = narration({QStringLiteral("Hello there."), QStringLiteral("And goodbye.")});
    giveTake(workspace, 0);
    giveTake(workspace, 1);
    open(workspace);
    auto* sheet = present<ExportSheet>(&StudioStore::setExportVisible);
    ASSERT_NE(sheet, nullptr);
    // The scripted panel needs its answer before the click that asks for it.
    views.filePanels->answers.push_back(path(QStringLiteral("Narration.wav")));
    {
        // The export cannot end while the dismissals are tried, however fast it is.
        const HeldThreadPool held;
        QTest::mouseClick(find<QPushButton>(QStringLiteral("export")), Qt::LeftButton);
        // The store reports the export as running although its work is still queued behind the
        // held thread.
        ASSERT_TRUE(waitUntil([&] { return store->exporting(); }));

        press(Qt::Key_Escape);
        clickHeaderClose();
        // The third way out, closing the widget directly, must be refused just like the key and
        // the header button.
        sheet->close();
        settle();
        EXPECT_TRUE(store->exportVisible());
        EXPECT_EQ(current(), sheet);
        EXPECT_FALSE(find<QPushButton>(QStringLiteral("export"))->isEnabled());
        EXPECT_EQ(find<QPushButton>(QStringLiteral("export"))->text(), "Exporting…");
    }
    // Leaving the block released the pool, so the export can finish, and the sheet then closes
    // without further input.
    ASSERT_TRUE(waitUntil([&] { return !store->exportVisible(); }));
}

}  // namespace
