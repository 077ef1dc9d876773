/*
 * Opens the new-project sheet in its host, fills in the name and either creates the project or
 * closes the sheet. The results are read from the store: the current project's name, the number of
 * projects and the visible flag.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "sheet_host_fixture.h"
#include "ui/sheets/new_project_sheet.h"

namespace {

class NewProjectSheetTest : public SheetHostFixture {
protected:
    QLineEdit* name() const { return find<QLineEdit>(QStringLiteral("projectName")); }
};

TEST_F(NewProjectSheetTest, TheNameIsSentAsTypedAndTheStoreCutsItTo80Characters) {
    open(narration({QStringLiteral("Hello there.")}));
    const QString spaced = QStringLiteral("  Chapter one  ");
    const QString longName = QString(85, u'n');
    // The spaces around the first name are kept, as nothing trims it. The second has 85
    // characters, of which the store keeps the first 80.
    for (const auto& [typed, stored] : {std::pair(spaced, spaced), std::pair(longName, longName.left(80))}) {
        ASSERT_NE(present<NewProjectSheet>(&StudioStore::setNewProjectVisible), nullptr);
        name()->setText(typed);
        QTest::mouseClick(find<QPushButton>(QStringLiteral("createProject")), Qt::LeftButton);
        settle();
        EXPECT_EQ(store->project()->name, stored);
        EXPECT_FALSE(store->newProjectVisible());
    }
}

TEST_F(NewProjectSheetTest, TheHeaderCloseCreatesNothingAndReopeningStartsFromTheDefaultName) {
    open(narration({QStringLiteral("Hello there.")}));
    ASSERT_NE(present<NewProjectSheet>(&StudioStore::setNewProjectVisible), nullptr);
    name()->setText(QStringLiteral("Draft"));
    clickHeaderClose();
    settle();
    EXPECT_FALSE(store->newProjectVisible());
    // Still the one project from open(), so the typed "Draft" was dropped. The reopened sheet must
    // not show it either.
    EXPECT_EQ(store->workspace().projects.size(), 1u);

    ASSERT_NE(present<NewProjectSheet>(&StudioStore::setNewProjectVisible), nullptr);
    EXPECT_EQ(name()->text(), "Untitled narration");
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("createProject"))->isEnabled());
}

}  // namespace
