/*
 * Checks the sheets that the root presents when a visibility flag in the store is set. The first
 * test switches four flags on and off in turn and compares the type and width of the current
 * sheet. The second walks a new user from the setup sheet to a created project, using keys, clicks
 * and the menu, and reads the stored workspace to see that both steps were saved.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>

#include "ui/kit/sheet_host.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/queue_sheet.h"
#include "ui/sheets/setup_sheet.h"
#include "window_fixture.h"

namespace {

class RoadSheetsTest : public WindowFixture {};

TEST_F(RoadSheetsTest, EachFlagPresentsItsOwnSheetAtItsWidth) {
    open();
    struct Case {
        void (StudioStore::*setFlag)(bool);
        const QMetaObject* type;
        int width;
    };
    for (const Case& c : {Case{&StudioStore::setSetupVisible, &SetupSheet::staticMetaObject, 570},
                          Case{&StudioStore::setNewProjectVisible, &NewProjectSheet::staticMetaObject, 450},
                          Case{&StudioStore::setQueueVisible, &QueueSheet::staticMetaObject, 680},
                          Case{&StudioStore::setExportVisible, &ExportSheet::staticMetaObject, 560}}) {
        SCOPED_TRACE(c.type->className());
        (store.get()->*c.setFlag)(true);
        settle();
        Sheet* sheet = root().sheets().current();
        ASSERT_NE(sheet, nullptr);
        // Comparing meta objects demands the exact class, where qobject_cast would also accept a
        // subclass.
        EXPECT_EQ(sheet->metaObject(), c.type);
        EXPECT_EQ(sheet->width(), c.width);
        (store.get()->*c.setFlag)(false);
        // Lets the sheet go before the next flag is set, so that current() cannot still return the
        // previous one.
        settle();
    }
}

TEST_F(RoadSheetsTest, ANewUserFinishesTheFirstRunAndCreatesAProjectFromTheMenu) {
    Workspace fresh = quietWorkspace();
    fresh.completedOnboarding = false;
    open(fresh);
    Sheet* setup = root().sheets().current();
    ASSERT_NE(qobject_cast<SetupSheet*>(setup), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(setup));
    // The fixture's tree has no engine: the check failed, so only the header completes onboarding.
    QTest::keyClick(setup->focusWidget() ? setup->focusWidget() : setup, Qt::Key_Return);
    settle();
    // Return on the setup sheet must not have finished it.
    ASSERT_TRUE(store->setupVisible());
    for (QAbstractButton* button : setup->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Close dialog")) QTest::mouseClick(button, Qt::LeftButton);
    }
    settle();
    EXPECT_TRUE(storedWorkspace().completedOnboarding);

    // Leaves the studio page first, so the page check at the end proves that creating a project
    // leads back to it.
    store->setPage(AppPage::history);
    find<QAction>(QStringLiteral("menu.newProject"))->trigger();
    settle();
    Sheet* sheet = root().sheets().current();
    ASSERT_NE(qobject_cast<NewProjectSheet*>(sheet), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(root().sheets().current(), nullptr);
    EXPECT_EQ(store->project()->name, "Untitled narration");
    EXPECT_EQ(store->page(), AppPage::studio);
    // The new project is expected at the front of the saved list, not at its end.
    EXPECT_EQ(storedWorkspace().projects.front().name, "Untitled narration");
}

}  // namespace
