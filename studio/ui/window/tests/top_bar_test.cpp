/*
 * Drives the top bar through real clicks and keys in an open studio window, then reads both the
 * widgets and the store. Input reaches the store from the widgets, and the bar shows the new state
 * once settle() has let its refresh run. Widgets are looked up by object name, so those names are
 * part of what these tests rely on. A workspace that needs special content is prepared before
 * open(), since opening writes it out and builds the store from it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <cmath>

#include "l10n/language.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/symbol_view.h"
#include "ui/window/project_name_field.h"
#include "ui/window/update_pill.h"
#include "window_fixture.h"

namespace {

class TopBarTest : public WindowFixture {
protected:
    ProjectNameField* nameField() const { return find<ProjectNameField>(QStringLiteral("projectName")); }
    PillButton* pill(const QString& name) const { return find<PillButton>(name); }

    // The texts of a pill's labels, in order.
    QStringList pillTexts(const QString& name) const {
        QStringList texts;
        // Gathers QLabel text only. The count badge of the history pill is not in the list and is
        // read on its own.
        for (const QLabel* label : pill(name)->findChildren<QLabel*>()) texts << label->text();
        return texts;
    }

    // "text" or "text ✓" per item, "-" per separator.
    QStringList languageItems() const {
        QMenu* menu = pill(QStringLiteral("languagePill"))->menu();
        // Emits what a real opening would emit, so a menu that fills itself on that signal has its
        // items without a popup on the screen.
        emit menu->aboutToShow();
        QStringList items;
        for (const QAction* item : menu->actions()) {
            // The tick stands for any icon at all, so an item with an icon of its own is also
            // listed with " ✓".
            items << (item->isSeparator() ? QStringLiteral("-")
                                          : item->text() + (item->icon().isNull() ? "" : " ✓"));
        }
        return items;
    }

    bool visible(const QString& name) const {
        const QWidget* widget = find<QWidget>(name);
        // A widget that is missing, or whose name is not unique, counts as not visible, as does
        // one inside a hidden parent. A false result therefore does not prove that the widget
        // exists.
        return widget && widget->isVisible();
    }
};

TEST_F(TopBarTest, TypingRenamesAtEveryKeyAndTheFieldKeepsItsSpaces) {
    open();
    ProjectNameField* field = nameField();
    field->setFocus();
    field->selectAll();
    // Key by key, with the store's refresh after each, as a user types.
    for (const QChar c : QStringLiteral("My new name")) {
        QTest::keyClicks(field, QString(c));
        settle();
    }
    EXPECT_EQ(field->text(), "My new name");
    EXPECT_EQ(store->project()->name, "My new name");
    EXPECT_EQ(storedWorkspace().projects.front().name, "My new name");

    // Spaces at the end stay in the field while it has the focus, so that another word can follow,
    // but the stored name goes without them. Leaving the field shows the stored name again.
    QTest::keyClicks(field, QStringLiteral("  "));
    settle();
    EXPECT_EQ(field->text(), "My new name  ");
    EXPECT_EQ(store->project()->name, "My new name");
    field->clearFocus();
    EXPECT_EQ(field->text(), "My new name");
}

TEST_F(TopBarTest, AClearedFieldKeepsTheStoredNameAndShowsItAgainOnLeaving) {
    open();
    const QString name = store->project()->name;
    ProjectNameField* field = nameField();
    field->setFocus();
    field->selectAll();
    // Everything is selected, so one Backspace empties the field. The empty text is not taken as a
    // name, and the store keeps the former one.
    QTest::keyClick(field, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(store->project()->name, name);
    field->clearFocus();
    EXPECT_EQ(field->text(), name);
}

TEST_F(TopBarTest, AProjectNameShowsAsTypedAndANewSelectionReplacesIt) {
    Workspace w = quietWorkspace();
    // The ampersand and the tag would be lost if the name were read as a mnemonic or as rich text.
    w.projects.push_back(VoiceProject{.name = QStringLiteral("Q&A <b>")});
    open(w);
    store->selectProject(w.projects.back().id);
    settle();
    EXPECT_EQ(nameField()->text(), "Q&A <b>");
}

TEST_F(TopBarTest, TheStudioToolsAndTheNameBelongToTheStudioPage) {
    open();
    EXPECT_TRUE(visible(QStringLiteral("studioTools")));
    EXPECT_TRUE(visible(QStringLiteral("projectName")));
    // A fresh id matches no project, so the store has no current project while the page is still
    // the studio. The name hides but the tools stay, which shows that they follow the page alone.
    store->selectProject(QUuid::createUuid());
    // The selection is saved: "Saving…" shows until the write has ended.
    waitForSaves();
    settle();
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("savedLocally")); }));
    EXPECT_EQ(store->project(), nullptr);
    EXPECT_FALSE(visible(QStringLiteral("projectName")));
    EXPECT_TRUE(visible(QStringLiteral("studioTools")));
    for (const char* name : {"pageTitle", "savedLocally", "languagePill", "appearancePill"}) {
        EXPECT_TRUE(visible(QString::fromLatin1(name))) << name;
    }

    // Another page hides the tools and changes the title, whatever the selection is.
    store->setPage(AppPage::exports);
    settle();
    EXPECT_FALSE(visible(QStringLiteral("studioTools")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), "Exports");
}

TEST_F(TopBarTest, TheToolsOpenTheirSheetsAndPage) {
    Workspace w = quietWorkspace();
    // Three empty takes are enough for the history badge to read "3".
    for (int i = 0; i < 3; ++i) w.projects.front().segments.front().takes.push_back(AudioTake{});
    open(w);
    EXPECT_EQ(pill(QStringLiteral("dictionaryPill"))->toolTip(), store->tr(L10n::Key::dictionarySubtitle));
    EXPECT_EQ(pillTexts(QStringLiteral("historyPill")), QStringList({"History"}));
    EXPECT_EQ(pill(QStringLiteral("historyPill"))->findChild<CapsuleBadge*>()->text(), "3");

    pill(QStringLiteral("dictionaryPill"))->click();
    EXPECT_TRUE(store->dictionaryVisible());
    // The flag is lowered again so that no sheet stays open over the window when the next pill is
    // pressed.
    store->setDictionaryVisible(false);
    pill(QStringLiteral("exportPill"))->click();
    EXPECT_TRUE(store->exportVisible());
    store->setExportVisible(false);
    pill(QStringLiteral("historyPill"))->click();
    EXPECT_EQ(store->page(), AppPage::history);
}

TEST_F(TopBarTest, TheAppearanceToggleGoesLightDarkSystemAndSavesLater) {
    Workspace w = quietWorkspace();
    // An appearance the bar does not know looks like the system one, and the first press moves it
    // on to Light.
    w.appearance = QStringLiteral("Sepia");
    open(w);
    PillButton* toggle = pill(QStringLiteral("appearancePill"));
    EXPECT_EQ(toggle->toolTip(), "Toggle Light / Dark Theme");
    const auto shown = [&] {
        return toggle->findChild<SymbolView*>()->symbol() + u' ' + toggle->findChild<QLabel*>()->text();
    };
    EXPECT_EQ(shown(), "circle.righthalf.filled Auto");
    // Four presses go once round the cycle and one step further, from System back to Light, so the
    // last row repeats the first.
    const std::vector<std::pair<QString, QString>> presses = {
        {"Light", "sun.max.fill Light"}, {"Dark", "moon.fill Dark"}, {"System", "circle.righthalf.filled Auto"},
        {"Light", "sun.max.fill Light"}};
    for (const auto& [appearance, look] : presses) {
        toggle->click();
        settle();
        EXPECT_EQ(store->workspace().appearance, appearance);
        EXPECT_EQ(shown(), look);
        // The save is still pending after the events have been handled, so the caption for a
        // running save is up after each press.
        EXPECT_TRUE(store->saving());
        EXPECT_TRUE(visible(QStringLiteral("saving")));
    }
}

TEST_F(TopBarTest, TheLanguageMenuListsTheMainFiveAndTheCurrentOneOutsideThem) {
    struct Case {
        QString code;
        int marked;          // among the main five, or -1
        QString extra;       // the current language's own item, when it is not among them
        QStringList label;   // flag and name
    };
    // Thai is at index 2 of the main five and gets its tick there. German is outside them and gets
    // an item of its own after a separator. The unknown code "xx" falls back to the English flag
    // and name on the pill, but ticks none of the five and adds no item.
    const std::vector<Case> cases = {
        {"th", 2, {}, {"🇹🇭", "ไทย"}},
        {"de", -1, "🇩🇪 Deutsch (German) ✓", {"🇩🇪", "Deutsch"}},
        {"xx", -1, {}, {"🇬🇧", "English"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        Workspace w = quietWorkspace();
        w.language = c.code;
        // Opening closes the window of the former case, so each language gets a newly built bar
        // and menu.
        open(w);
        QStringList expected;
        for (const L10n::Language& language : L10n::top5Languages()) {
            // The list's size before the append is the index of the item being built. With marked
            // at 2 the third item gets the tick, and with -1 none does.
            expected << language.flag + u' ' + language.name + (expected.size() == c.marked ? " ✓" : "");
        }
        if (!c.extra.isEmpty()) expected << "-" << c.extra;
        // This item is expected with " ✓" in all three cases because it carries an icon, not
        // because it is the chosen language.
        expected << "-" << store->tr(L10n::Key::moreLanguages) + " ✓";
        EXPECT_EQ(languageItems().join(u'|').toStdString(), expected.join(u'|').toStdString());
        EXPECT_EQ(pillTexts(QStringLiteral("languagePill")), c.label);
    }
    EXPECT_EQ(pill(QStringLiteral("languagePill"))->toolTip(),
              "Select Language / ဘာသာစကား ရွေးချယ်ပါ / Choose from 30+ languages");
    // Called for its side effect: it announces the opening once more, so the actions are in place
    // before the last one is triggered.
    languageItems();
    pill(QStringLiteral("languagePill"))->menu()->actions().back()->trigger();
    EXPECT_TRUE(store->languagePickerVisible());
}

TEST_F(TopBarTest, TheUpdatePillFollowsTheCheckersStatus) {
    open();
    AppUpdater& updater = store->updater();
    // Settles before it looks, because the pill changes with the bar's refresh and not inside
    // setStatus().
    const auto pillShown = [this] {
        settle();
        return visible(QStringLiteral("updatePill"));
    };
    EXPECT_FALSE(pillShown());

    AppUpdateInfo info;
    info.version = QStringLiteral("1.2.0");
    updater.setUpdateInfo(info);
    updater.setStatus({UpdateStatus::UpdateAvailable{info}});
    EXPECT_TRUE(pillShown());
    EXPECT_EQ(pillTexts(QStringLiteral("updatePill")), QStringList({"Update 1.2.0"}));
    EXPECT_EQ(pill(QStringLiteral("updatePill"))->toolTip(), "A new version of Fennimar Voice is available.");

    // The percentage is cut, not rounded: 0.456 gives 45% and not 46%. A progress that is not a
    // number reads as 0%.
    for (const auto& [progress, text] : {std::pair(0.456, "45%"), std::pair(std::nan(""), "0%")}) {
        updater.setStatus({UpdateStatus::Downloading{.progress = progress}});
        EXPECT_TRUE(pillShown());
        EXPECT_EQ(pillTexts(QStringLiteral("updatePill")), QStringList({text}));
    }
    updater.setStatus({UpdateStatus::Downloaded{.info = info}});
    EXPECT_TRUE(pillShown());
    EXPECT_EQ(pillTexts(QStringLiteral("updatePill")), QStringList({"Restart to Update"}));

    pill(QStringLiteral("updatePill"))->click();
    EXPECT_TRUE(store->updateVisible());
    // Going back to idle takes the pill away, although the update info set above is still there.
    updater.setStatus({UpdateStatus::Idle{}});
    EXPECT_FALSE(pillShown());
}

// A long name cut by the update pill ends in "…" with the whole name in the tooltip, and is whole again to edit.
TEST_F(TopBarTest, ALongNameEndsInAnEllipsisUntilItIsEdited) {
    Workspace w = quietWorkspace();
    const QString name = QStringLiteral("Welcome to the long winter evening reading of chapter twelve");
    w.projects.front().name = name;
    open(w);
    store->updater().setStatus({UpdateStatus::Downloading{.progress = 0.5}});
    // The request is below the window's minimum, so the window stops there. Together with the
    // download pill that leaves too little room for the long name.
    window->resize(300, 200);
    settle();
    ProjectNameField* field = nameField();
    EXPECT_TRUE(field->shownText().endsWith(u'…')) << field->shownText().toStdString();
    // Without its last character, the ellipsis, the shown text must be a plain beginning of the
    // name.
    EXPECT_TRUE(name.startsWith(field->shownText().chopped(1)));
    EXPECT_EQ(field->toolTip(), name);
    EXPECT_EQ(field->text(), name);
    field->setFocus();
    EXPECT_EQ(field->shownText(), name);

    // Renamed while the field has the focus. Once it is left, the short name fits, so both the
    // ellipsis and the tooltip that held the whole name must be gone.
    store->renameProject(store->project()->id, QStringLiteral("Short"));
    field->clearFocus();
    settle();
    EXPECT_EQ(field->shownText(), "Short");
    EXPECT_EQ(field->toolTip(), "");
}

// The save state and the name give way first: no pill is cut, even in Burmese at the window's smallest.
TEST_F(TopBarTest, AtTheSmallestWindowEveryPillKeepsItsWidth) {
    Workspace w = quietWorkspace();
    w.language = QStringLiteral("my");
    // Eighty wide letters ask for far more room than the bar has, so something has to give way.
    w.projects.front().name = QString(80, u'W');
    open(w);
    store->updater().setStatus({UpdateStatus::Downloading{.progress = 0.5}});
    window->resize(300, 200);
    settle();
    ASSERT_EQ(root().width(), 1020);
    const QList<PillButton*> pills = find<TopBar>(QStringLiteral("topBar"))->findChildren<PillButton*>();
    // The language, appearance and update pills and the three studio tools make six. The download
    // status above is what brings up the update pill, so its width is tested as well.
    ASSERT_EQ(pills.size(), 6);
    for (const PillButton* pill : pills) {
        EXPECT_GE(pill->width(), pill->sizeHint().width()) << pill->objectName().toStdString();
    }
}

}  // namespace
