/*
 * Checks both looks of the update toggle against a store: what is shown for an unset value, the
 * way from a click to the disk, and the way from a store change back to the box.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "sheet_fixture.h"
#include "ui/kit/switch_button.h"
#include "ui/sheets/auto_update_toggle.h"

namespace {

using AutoUpdateToggleTest = SheetFixture;

TEST_F(AutoUpdateToggleTest, ShowsOnWhileNeverSetAndWritesAChangeToDiskAtOnce) {
    for (const auto look : {AutoUpdateToggle::Look::checkbox, AutoUpdateToggle::Look::settingsSwitch}) {
        SCOPED_TRACE(int(look));
        Workspace never;
        never.autoCheckUpdates = std::nullopt;
        start(never);
        AutoUpdateToggle toggle(*store, look);
        show(toggle);
        EXPECT_TRUE(toggle.box()->isChecked());
        EXPECT_EQ(toggle.label()->text(), "Automatically check for updates");

        // A click on the label has to reach the box. Comparing with false also rules out an unset
        // value, as an empty optional never equals false.
        QTest::mouseClick(toggle.label(), Qt::LeftButton);
        EXPECT_EQ(storedWorkspace().autoCheckUpdates, false);
        EXPECT_FALSE(toggle.box()->isChecked());

        store->editWorkspace([](Workspace& w) { w.autoCheckUpdates = true; });
        EXPECT_TRUE(toggle.box()->isChecked());
    }
}

TEST_F(AutoUpdateToggleTest, TheSettingsFormIsASwitchAfterItsCalloutLabel) {
    start(Workspace{});
    AutoUpdateToggle sheet(*store);
    AutoUpdateToggle settings(*store, AutoUpdateToggle::Look::settingsSwitch);
    EXPECT_NE(qobject_cast<QCheckBox*>(sheet.box()), nullptr);
    EXPECT_NE(qobject_cast<SwitchButton*>(settings.box()), nullptr);
    EXPECT_EQ(sheet.label()->font().pixelSize(), 10);
    EXPECT_EQ(settings.label()->font().pixelSize(), 12);
    show(settings);
    // The layout places the two when the toggle is shown, so their positions can be compared only
    // after show.
    EXPECT_LT(settings.label()->geometry().right(), settings.box()->geometry().left());
}

}  // namespace
