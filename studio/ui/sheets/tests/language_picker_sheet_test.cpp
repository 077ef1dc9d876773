/*
 * Checks how the language picker lists, filters and stores languages. open() raises the store's
 * flag and builds a sheet on it. Choosing a row or chip writes the code and lowers the flag, while
 * Escape and the close buttons only lower the flag. The widget itself lives on until the next
 * open() replaces it, so tests reopen by calling that again and expect an empty search.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "sheet_fixture.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/symbol_button.h"
#include "ui/sheets/language_picker_sheet.h"
#include "ui/sheets/language_row.h"
#include "ui/sheets/note_footer.h"
#include "ui/sheets/search_field.h"

namespace {

class LanguagePickerSheetTest : public SheetFixture {
protected:
    void open() {
        store->setLanguagePickerVisible(true);
        sheet = std::make_unique<LanguagePickerSheet>(*store, window.get());
        show(*sheet);
    }
    // Types key by key, so the list is filtered again on the way to the final text. An empty
    // string sends no keys and leaves the field cleared.
    void type(const QString& text) const {
        sheet->search()->field()->clear();
        QTest::keyClicks(sheet->search()->field(), text);
    }
    QStringList rowCodes() const {
        QStringList codes;
        for (const LanguageRow* row : sheet->rows()) codes.append(row->code());
        return codes;
    }
    // Returns every marked row instead of the first, so that a second mark would show up as a
    // longer list.
    QStringList currentRows() const {
        QStringList codes;
        for (const LanguageRow* row : sheet->rows())
            if (row->isCurrent()) codes.append(row->code());
        return codes;
    }

    std::unique_ptr<LanguagePickerSheet> sheet;
};

TEST_F(LanguagePickerSheetTest, OpensWithThePopularChipsAndEveryLanguageEnglishMarked) {
    Workspace unset;
    // With no language stored, English counts as the current one, both in the chips and in the
    // list.
    unset.language = std::nullopt;
    start(unset);
    open();
    EXPECT_TRUE(sheet->popular()->isVisible());
    ASSERT_EQ(sheet->chips().size(), 5);
    EXPECT_EQ(sheet->chips().front()->accessibleName(), "English");
    EXPECT_TRUE(sheet->chips().front()->pillStyle().isProminent);
    EXPECT_FALSE(sheet->chips().at(1)->pillStyle().isProminent);
    EXPECT_EQ(sheet->listHeading()->text(), "All Languages");
    EXPECT_EQ(sheet->rows().size(), 39);
    EXPECT_EQ(currentRows(), QStringList{"en"});
    EXPECT_FALSE(sheet->search()->clearButton()->isVisible());
}

TEST_F(LanguagePickerSheetTest, TheSearchFiltersByNameEnglishNameOrCode) {
    start();
    open();
    struct Case {
        QString typed;
        bool chipsShown;
        QString heading;
        QStringList codes;  // empty: the placeholder
    };
    // Taken from L10n in its own order, so the comparison with the rows also checks their order.
    QStringList all;
    for (const L10n::Language& language : L10n::allLanguages()) all.append(language.code);
    // Any typed text, even three spaces, hides the chips and adds the count to the heading, though
    // spaces filter nothing out. "BURM" matches the English name in another case and "zh-h" the
    // start of a code. Emptying the field brings back the chips and the plain heading.
    const Case cases[] = {
        {"   ", false, "All Languages (39)", all},
        {"BURM", false, "All Languages (1)", {"my"}},
        {"zh-h", false, "All Languages (1)", {"zh-Hant"}},
        {"xyz", false, "All Languages (0)", {}},
        {"", true, "All Languages", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.typed);
        EXPECT_EQ(sheet->popular()->isVisible(), c.chipsShown);
        EXPECT_EQ(sheet->search()->clearButton()->isVisible(), !c.typed.isEmpty());
        EXPECT_EQ(sheet->listHeading()->text(), c.heading);
        EXPECT_EQ(rowCodes(), c.codes);
        EXPECT_EQ(sheet->list()->isVisible(), !c.codes.isEmpty());
        EXPECT_EQ(sheet->placeholderText()->isVisible(), c.codes.isEmpty());
    }
    type("xyz");
    EXPECT_EQ(sheet->placeholderText()->text(), "No languages match 'xyz'");
    QTest::mouseClick(sheet->search()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->search()->text(), "");
    EXPECT_TRUE(sheet->popular()->isVisible());
}

TEST_F(LanguagePickerSheetTest, ARowOrChipStoresTheCodeOnDiskAndCloses) {
    start();
    open();
    type("thai");
    ASSERT_EQ(rowCodes(), QStringList{"th"});
    QTest::mouseClick(sheet->rows().front(), Qt::LeftButton);
    EXPECT_EQ(storedWorkspace().language, "th");
    EXPECT_FALSE(store->languagePickerVisible());

    open();
    EXPECT_EQ(sheet->search()->text(), "");
    ASSERT_EQ(sheet->chips().at(2)->accessibleName(), "ไทย");
    EXPECT_TRUE(sheet->chips().at(2)->pillStyle().isProminent);
    // Thai is already current here. Choosing it once more changes nothing on disk but still closes
    // the sheet.
    QTest::mouseClick(sheet->chips().at(2), Qt::LeftButton);
    EXPECT_EQ(storedWorkspace().language, "th");
    EXPECT_FALSE(store->languagePickerVisible());
}

TEST_F(LanguagePickerSheetTest, EscapeAndCloseStoreNothing) {
    start();
    open();
    // Narrows the list to Burmese without choosing it. The language is read only at the end, so it
    // covers all three ways of closing.
    type("my");
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(store->languagePickerVisible());
    open();
    EXPECT_EQ(sheet->search()->text(), "");
    QTest::mouseClick(sheet->footer()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(store->languagePickerVisible());
    open();
    QTest::mouseClick(button(*sheet, "Close dialog"), Qt::LeftButton);
    EXPECT_FALSE(store->languagePickerVisible());
    EXPECT_EQ(storedWorkspace().language, "en");
}

TEST_F(LanguagePickerSheetTest, AReadOnlyStoreShowsTheChoiceButWritesNothing) {
    // A file that cannot be read as a workspace makes the store read-only. The choice then lives
    // in memory alone: the effective language changes and the bytes on disk stay as they are.
    writeWorkspaceBytes("not a workspace");
    store = makeStore();
    settle();
    ASSERT_TRUE(store->readOnly());
    store->dismissAlert();
    open();
    QTest::mouseClick(sheet->chips().at(1), Qt::LeftButton);
    EXPECT_EQ(store->workspace().effectiveLanguage(), "my");
    EXPECT_EQ(workspaceBytes(), "not a workspace");
    EXPECT_FALSE(store->languagePickerVisible());
}

}  // namespace
