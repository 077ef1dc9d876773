#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "sheet_fixture.h"
#include "ui/sheets/auto_update_toggle.h"

namespace {

using AutoUpdateToggleTest = SheetFixture;

TEST_F(AutoUpdateToggleTest, ShowsOnWhileNeverSetAndWritesAChangeToDiskAtOnce) {
    Workspace never;
    never.autoCheckUpdates = std::nullopt;
    start(never);
    AutoUpdateToggle toggle(*store);
    show(toggle);
    EXPECT_TRUE(toggle.box()->isChecked());
    EXPECT_EQ(toggle.label()->text(), "Automatically check for updates");

    QTest::mouseClick(toggle.label(), Qt::LeftButton);
    EXPECT_EQ(storedWorkspace().autoCheckUpdates, false);
    EXPECT_FALSE(toggle.box()->isChecked());

    store->editWorkspace([](Workspace& w) { w.autoCheckUpdates = true; });
    EXPECT_TRUE(toggle.box()->isChecked());
}

}  // namespace
