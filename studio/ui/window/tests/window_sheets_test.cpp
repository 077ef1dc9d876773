/*
 * Opens sheets by setting flags in the store and finds them through the sheet host of the studio
 * root. The way back is tested too: a key or a click on the sheet has to change the store and
 * leave the host empty. Each step is followed by settle(), since the host reacts to the store
 * through the event loop.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/sheet_host.h"
#include "ui/sheets/dictionary_sheet.h"
#include "ui/sheets/language_picker_sheet.h"
#include "ui/sheets/language_row.h"
#include "ui/sheets/preset_voices_sheet.h"
#include "ui/sheets/update_sheet.h"
#include "window_fixture.h"

namespace {

using WindowSheetsTest = WindowFixture;

// Each flag opens its own sheet over the window, and Escape closes it by clearing the flag.
TEST_F(WindowSheetsTest, TheLanguageDictionaryPresetAndUpdateFlagsOpenTheirSheets) {
    open();
    // Pairs each kind with a cast to its own class, so a sheet opened by the wrong flag fails even
    // though some sheet did appear.
    const struct {
        SheetKind kind;
        std::function<bool(Sheet*)> isItsSheet;
    } cases[] = {
        {SheetKind::languagePicker, [](Sheet* s) { return qobject_cast<LanguagePickerSheet*>(s) != nullptr; }},
        {SheetKind::dictionary, [](Sheet* s) { return qobject_cast<DictionarySheet*>(s) != nullptr; }},
        {SheetKind::presets, [](Sheet* s) { return qobject_cast<PresetVoicesSheet*>(s) != nullptr; }},
        {SheetKind::update, [](Sheet* s) { return qobject_cast<UpdateSheet*>(s) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SheetKinds::name(c.kind).toStdString());
        SheetKinds::setVisible(*store, c.kind, true);
        settle();
        Sheet* sheet = root().sheets().current();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(c.isItsSheet(sheet));
        // The sheet has to live inside the studio window and not in a window of its own.
        EXPECT_EQ(sheet->parentWidget()->window(), window.get());
        QTest::keyClick(sheet, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(SheetKinds::isVisible(*store, c.kind));
        // The host must be empty before the next round, or that round could find this sheet.
        EXPECT_EQ(root().sheets().current(), nullptr);
    }
}

TEST_F(WindowSheetsTest, ALanguageChosenInThePickerChangesTheWindowAtOnce) {
    open();
    store->setLanguagePickerVisible(true);
    settle();
    auto* picker = qobject_cast<LanguagePickerSheet*>(root().sheets().current());
    ASSERT_NE(picker, nullptr);
    const QList<LanguageRow*> rows = picker->rows();
    // Looks the row up by its code, so the order of the languages in the picker does not matter.
    const auto burmese = std::find_if(rows.begin(), rows.end(), [](LanguageRow* r) { return r->code() == "my"; });
    ASSERT_NE(burmese, rows.end());
    QTest::mouseClick(*burmese, Qt::LeftButton);
    settle();
    EXPECT_EQ(store->workspace().effectiveLanguage(), "my");
    // Reads the file back as well, to see that the choice was written and not just held in memory.
    EXPECT_EQ(storedWorkspace().language, "my");
    EXPECT_EQ(root().sheets().current(), nullptr);
}

}  // namespace
