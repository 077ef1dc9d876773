/*
 * Drives the dictionary sheet through its own fields, buttons and switches, then compares the rows
 * on screen with the rules read back by storedWorkspace(). Each test calls start() for the store
 * and then open(), because the sheet is built on *store. Changes made with the mouse or keyboard
 * are followed by settle() before the stored rules are read. Visibility is a flag in the store, so
 * closing is checked there and not on the widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "sheet_fixture.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/switch_button.h"
#include "ui/kit/symbol_button.h"
#include "ui/sheets/dictionary_rule_row.h"
#include "ui/sheets/dictionary_sheet.h"
#include "ui/kit/prominent_button.h"
#include "ui/sheets/search_field.h"

namespace {

class DictionarySheetTest : public SheetFixture {
protected:
    void open() {
        // The flag is raised by hand because the sheet is built directly here. The Escape and
        // Return checks read it later and would mean nothing if it had never been true.
        store->setDictionaryVisible(true);
        sheet = std::make_unique<DictionarySheet>(*store, window.get());
        show(*sheet);
    }
    // Clears first because insert() adds at the cursor instead of replacing the text. The string
    // goes in as one edit without key events, so Burmese text works as well as Latin.
    static void typeInto(QLineEdit* field, const QString& text) {
        field->clear();
        field->insert(text);
    }
    // Leaves both check boxes as they are: a caller that wants other options clicks them first,
    // and they apply to this rule.
    void addRule(const QString& word, const QString& replacement) const {
        typeInto(sheet->wordField(), word);
        typeInto(sheet->replacementField(), replacement);
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        settle();
    }
    QStringList words() const {
        QStringList words;
        for (const DictionaryRuleRow* row : sheet->rows()) words.append(row->rule().word);
        return words;
    }
    // A missing dictionary and an empty one both come back as an empty list. A test that must tell
    // them apart compares storedWorkspace().dictionary itself.
    std::vector<PronunciationRule> stored() const { return storedWorkspace().dictionary.value_or(std::vector<PronunciationRule>{}); }

    std::unique_ptr<DictionarySheet> sheet;
};

TEST_F(DictionarySheetTest, ALongWordEndsInAnEllipsisAndLeavesItsReplacementInView) {
    start();
    open();
    addRule(QStringLiteral("Supercalifragilisticexpialidocious and a great many more words"), "soo-per");
    // The new word is appended, so its row is the last one. findChildren() returns the labels in
    // child order, which the indexes below rely on: 0 for the word, 1 for the replacement.
    const QList<ElidedLabel*> texts = sheet->rows().back()->findChildren<ElidedLabel*>();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0]->isElided());
    EXPECT_FALSE(texts[1]->isElided());
    EXPECT_TRUE(texts[1]->isVisible());
}

TEST_F(DictionarySheetTest, ListsAboutFiveRowsEvenWhereLongTextsMakeTheSheetTaller) {
    for (const char* language : {"en", "my"}) {
        // The sheet of the previous pass refers to *store, so it goes before start() sets up the
        // next workspace.
        sheet.reset();
        Workspace workspace;
        workspace.language = QString::fromLatin1(language);
        start(workspace);
        open();
        // The width is exact, while both heights are only lower bounds, since longer texts may
        // make the sheet taller but not wider.
        EXPECT_EQ(sheet->width(), 580) << language;
        EXPECT_GE(sheet->height(), 560) << language;
        EXPECT_GE(sheet->findChild<QScrollArea*>("ruleList")->height(), 150) << language;
    }
}

TEST_F(DictionarySheetTest, AddingUpdatesAnExistingWordInPlaceOrAppendsATrimmedRule) {
    start();
    open();
    EXPECT_EQ(sheet->countLine()->text(), "12 Rules");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_TRUE(sheet->wholeWordBox()->isChecked());
    EXPECT_FALSE(sheet->caseSensitiveBox()->isChecked());
    const PronunciationRule ai = PronunciationRule::defaultRules().front();

    QTest::mouseClick(sheet->caseSensitiveBox(), Qt::LeftButton);
    // "ai" finds the default "AI" even though the case box has just been ticked, so looking up an
    // existing word ignores case. The rule keeps its id, spelling and first place, takes the new
    // replacement and options, and the count stays at 12.
    addRule("ai", "ei-ai");
    ASSERT_EQ(stored().size(), 12u);
    EXPECT_EQ(stored().front().id, ai.id);
    EXPECT_EQ(stored().front().word, "AI");
    EXPECT_EQ(stored().front().replacement, "ei-ai");
    EXPECT_TRUE(stored().front().caseSensitive);
    EXPECT_EQ(sheet->rows().front()->badges(), (QStringList{"Word", "Aa"}));
    // Adding empties the two fields but keeps the boxes, which is why "Foo" below is
    // case-sensitive without another click.
    EXPECT_EQ(sheet->wordField()->text(), "");
    EXPECT_EQ(sheet->replacementField()->text(), "");
    EXPECT_TRUE(sheet->wholeWordBox()->isChecked());
    EXPECT_TRUE(sheet->caseSensitiveBox()->isChecked());

    // No rule has this word, so it is appended as the 13th, without the spaces around it.
    addRule("  Foo  ", "foo");
    ASSERT_EQ(stored().size(), 13u);
    EXPECT_EQ(stored().back().word, "Foo");
    EXPECT_TRUE(stored().back().caseSensitive);
    EXPECT_EQ(sheet->countLine()->text(), "13 Rules");
    EXPECT_EQ(words().back(), "Foo");

    // Three spaces trim to nothing, so the button stays disabled although the replacement is
    // filled.
    typeInto(sheet->wordField(), "   ");
    typeInto(sheet->replacementField(), "x");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
}

TEST_F(DictionarySheetTest, ReturnInAFilledFieldAddsNothingAndResetsNothing) {
    Workspace custom;
    // One custom rule instead of the defaults, so that a stray reset would show: it would turn one
    // stored rule into twelve.
    custom.dictionary = std::vector<PronunciationRule>{PronunciationRule{.word = "Foo", .replacement = "foo"}};
    start(custom);
    open();
    typeInto(sheet->wordField(), "Bar");
    typeInto(sheet->replacementField(), "bar");
    QTest::keyClick(sheet->wordField(), Qt::Key_Return);
    QTest::keyClick(sheet->replacementField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(words(), QStringList{"Foo"});
    EXPECT_EQ(sheet->wordField()->text(), "Bar");
    EXPECT_TRUE(store->dictionaryVisible());
}

TEST_F(DictionarySheetTest, TheSearchUsesTheTextAsTypedOnceItIsNotBlank) {
    start();
    open();
    // Matching ignores case: "dr" finds "Dr.". Three spaces count as no search and list all
    // twelve, but " AI" keeps its leading space and finds nothing. The Burmese text finds "App",
    // so the search covers more than the word itself.
    const struct {
        QString typed;
        QStringList words;
    } cases[] = {
        {"dr", {"Dr."}},
        {"   ", {"AI", "Dr.", "TTS", "GPU", "CPU", "App", "Mac", "ElevenLabs", "ChatGPT", "OpenAI", "iOS", "API"}},
        {" AI", {}},
        {"ai", {"AI", "OpenAI"}},
        {QString::fromUtf16(u"\u1021\u1000\u103A\u1015\u103A"), {"App"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(sheet->search()->field(), c.typed);
        EXPECT_EQ(words(), c.words);
        // The line counts the rows left by the search, not the stored rules: " AI" gives "0 Rules"
        // while the dictionary still holds twelve.
        EXPECT_EQ(sheet->countLine()->text(), QStringLiteral("%1 Rules").arg(c.words.size()));
        EXPECT_TRUE(sheet->search()->clearButton()->isVisible());
    }
    QTest::mouseClick(sheet->search()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->countLine()->text(), "12 Rules");
    EXPECT_FALSE(sheet->search()->clearButton()->isVisible());
}

TEST_F(DictionarySheetTest, SwitchRemoveAndResetReachTheDiskAtOnce) {
    start();
    open();
    // Row 1 is "Dr.". Switching it off keeps the rule in the list and dims only its own row to
    // 0.6; row 0 stays at full opacity.
    QTest::mouseClick(sheet->rows().at(1)->switchButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(stored().size(), 12u);
    EXPECT_FALSE(stored().at(1).isEnabled);
    EXPECT_FALSE(sheet->rows().at(1)->switchButton()->isChecked());
    EXPECT_DOUBLE_EQ(sheet->rows().at(1)->opacity(), 0.6);
    EXPECT_DOUBLE_EQ(sheet->rows().at(0)->opacity(), 1.0);
    EXPECT_EQ(sheet->rows().at(1)->badges(), QStringList{});

    // The front row is fetched anew on each pass, as every removal changes the list.
    while (!sheet->rows().isEmpty()) {
        QTest::mouseClick(sheet->rows().front()->removeButton(), Qt::LeftButton);
        settle();
    }
    EXPECT_EQ(sheet->countLine()->text(), "0 Rules");
    // Compared without stored(), which would also turn a missing dictionary into an empty list.
    // Removing the last rule has to leave an empty list on disk, not none at all.
    EXPECT_EQ(storedWorkspace().dictionary, std::vector<PronunciationRule>{});

    QTest::mouseClick(sheet->resetButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheet->countLine()->text(), "12 Rules");
    EXPECT_EQ(stored(), PronunciationRule::defaultRules());

    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(store->dictionaryVisible());
}

// Space on a row's switch or remove button leaves the focus in the list, never on "Reset to Defaults".
TEST_F(DictionarySheetTest, TheKeyboardKeepsItsPlaceInTheListAndTheUsersRules) {
    Workspace custom;
    custom.dictionary = std::vector<PronunciationRule>{{.word = "Ann", .replacement = "an"},
                                                       {.word = "Bo", .replacement = "bou"},
                                                       {.word = "Cy", .replacement = "sai"}};
    start(custom);
    open();
    // Qt reports a focus widget only while one of the application's windows is active, so every
    // focus check below depends on this wait.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // Sends the key to whatever holds the focus at that moment, so each press starts where the one
    // before left it.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    };
    // The pointer is kept to show that toggling updates this row in place. A row built anew would
    // have another address and would have lost the focus.
    DictionaryRuleRow* bo = sheet->rows().at(1);
    bo->switchButton()->setFocus(Qt::TabFocusReason);

    press(Qt::Key_Space);
    EXPECT_FALSE(stored().at(1).isEnabled);
    EXPECT_EQ(sheet->rows().at(1), bo);
    EXPECT_EQ(QApplication::focusWidget(), bo->switchButton());
    EXPECT_DOUBLE_EQ(bo->opacity(), 0.6);
    press(Qt::Key_Space);
    EXPECT_TRUE(stored().at(1).isEnabled);
    EXPECT_DOUBLE_EQ(bo->opacity(), 1.0);

    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bo->removeButton());
    // With Bo gone, Cy moves up to index 1 and its remove button takes the focus, so the keyboard
    // stays at the same position in the list.
    press(Qt::Key_Space);
    EXPECT_EQ(words(), (QStringList{"Ann", "Cy"}));
    EXPECT_EQ(QApplication::focusWidget(), sheet->rows().at(1)->removeButton());

    // Back from Cy's remove button to Cy's switch. Two stored rules afterwards, with Cy off, show
    // that Space reached the switch and neither removed nor reset anything.
    press(Qt::Key_Backtab);
    press(Qt::Key_Space);
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored().at(0).word, "Ann");
    EXPECT_FALSE(stored().at(1).isEnabled);

    // The last row hands the focus up; with no row left it goes to the search field.
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), sheet->rows().at(0)->removeButton());
    press(Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), sheet->search()->field());
    EXPECT_EQ(stored(), std::vector<PronunciationRule>{});
}

}  // namespace
