/*
 * Drives the menu commands through key presses and through their actions, then checks what became
 * of the store, the dialogs and the windows. Each test opens the studio window through the fixture
 * first. settle() follows the key presses, so that their effects have arrived before anything is
 * checked. Further tests guard the keys against second owners, open sheets and changed menu texts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QShortcut>
#include <functional>

#include "store/app_updater.h"
#include "store/engine_seam.h"
#include "ui/kit/sheet_host.h"
#include "ui/window/project_name_field.h"
#include "window_fixture.h"

namespace {

class MenuCommandsTest : public WindowFixture {
protected:
    // The prefix is the one installStudioMenus gives to each entry's object name.
    QAction* action(const QString& name) const { return find<QAction>(QStringLiteral("menu.") + name); }
};

// One row of the key table. prepare may be empty and runs just before the key press; done is asked
// afterwards and must recognise the command's own effect.
struct Shortcut {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<void()> prepare;
    std::function<bool()> done;
};

// While the engine is being checked the store refuses to generate with this alert, so a generate
// key can be seen to arrive without any synthesis. Both generate commands give the same text, so
// it does not tell them apart.
const QString kWait = QStringLiteral("Please wait for model verification to finish.");

// Tries each key of the table twice, once with the focus in the project name field and once in a
// multi-line editor, since such widgets handle many keys themselves and could swallow the
// shortcut.
TEST_F(MenuCommandsTest, EveryKeyFiresFromALineEditAndATextEditorWithoutChangingTheirText) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    const auto checking = [this] { EngineSeam::setChecking(*store, true); };
    const std::vector<Shortcut> table = {
        {"new project", Qt::Key_N, ctrl, {}, [this] { return store->newProjectVisible(); }},
        {"save", Qt::Key_S, ctrl, [this] { QFile::remove(workspaceFile()); },
         [this] {
             // The file was removed beforehand, so its existence proves a new save; the wait lets
             // a save still under way finish first.
             store->waitForSaves();
             return QFile::exists(workspaceFile());
         }},
        {"export", Qt::Key_E, ctrlShift, {}, [this] { return store->exportVisible(); }},
        {"generate", Qt::Key_Return, ctrl, checking, [this] { return store->alert() == kWait; }},
        {"generate, keypad", Qt::Key_Enter, ctrl | keypad, checking,
         [this] { return store->alert() == kWait; }},
        {"generate all", Qt::Key_Return, ctrlShift, checking, [this] { return store->alert() == kWait; }},
        {"generate all, keypad", Qt::Key_Enter, ctrlShift | keypad, checking,
         [this] { return store->alert() == kWait; }},
        {"add segment", Qt::Key_N, ctrlShift, {},
         [this] { return store->project()->segments.size() == 4; }},
        {"play", Qt::Key_Space, ctrlShift, {}, [this] { return store->player().isPlaying(); }},
        {"history", Qt::Key_H, ctrlShift, {}, [this] { return store->page() == AppPage::history; }},
        {"queue", Qt::Key_K, ctrlShift, {}, [this] { return store->queueVisible(); }},
        {"settings", Qt::Key_Comma, ctrl, {}, [this] { return settings->isVisible(); }},
        {"quit", Qt::Key_Q, ctrl,
         [this] {
             // With a job in the queue, quitting asks first. Clearing the earlier questions makes
             // a count of one stand for this key press alone.
             views.dialogs->asked.clear();
             queueJob();
         }, [this] { return views.dialogs->asked.size() == 1; }},
    };
    for (const bool inLineEdit : {true, false}) {
        for (const Shortcut& row : table) {
            SCOPED_TRACE(std::string(row.name) + (inLineEdit ? " in a line edit" : " in a text editor"));
            // Every row starts from a newly opened workspace, 13 rows for 2 targets and so 26
            // openings; a dialog or page left by one row cannot pass for the effect of the next.
            Workspace workspace = quietWorkspace();
            // The play row needs a take that can start playing.
            giveTake(workspace);
            open(workspace);
            QWidget* target = find<ProjectNameField>(QStringLiteral("projectName"));
            if (!inLineEdit) {
                target = new QPlainTextEdit(QStringLiteral("Script"));
                // The status line's slot serves as a ready place in the window's layout: the
                // editor becomes a child of the studio window, which can then give it the focus.
                splitView().statusLine()->setProgressPill(target);
                settle();
            }
            target->setFocus();
            // Without the focus the press would say nothing about a widget that competes with the
            // menu for the key, so the test stops here.
            ASSERT_TRUE(target->hasFocus());
            // The two widget classes keep their text under different property names; reading it by
            // name lets the same check serve both.
            const QString before = target->property(inLineEdit ? "text" : "plainText").toString();
            // Calling an empty std::function throws, hence the test for rows without preparation.
            if (row.prepare) row.prepare();
            QTest::keyClick(target, row.key, row.modifiers);
            settle();
            EXPECT_TRUE(row.done());
            // A key that the field had also taken as input, such as Return in the editor, would
            // show here as changed text.
            EXPECT_EQ(target->property(inLineEdit ? "text" : "plainText").toString(), before);
        }
    }
}

// Two owners of one key make a shortcut ambiguous in Qt, and then neither command is triggered.
TEST_F(MenuCommandsTest, TheMenusOwnTheirKeysAlone) {
    open();
    // Maps each key to all of its owners, so a key bound twice has a count of 2 and is reported by
    // name.
    QMultiMap<QKeySequence, QObject*> owners;
    for (QAction* item : window->findChildren<QAction*>()) {
        for (const QKeySequence& key : item->shortcuts()) owners.insert(key, item);
    }
    // Shortcuts can also be bound without an action, so these objects are counted along with the
    // actions.
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) owners.insert(shortcut->key(), shortcut);
    for (const QKeySequence& key : owners.uniqueKeys()) {
        EXPECT_EQ(owners.count(key), 1) << key.toString().toStdString();
    }
    for (QAction* item : window->menuBar()->findChildren<QAction*>()) {
        // The entries that stand for the menus themselves carry no such name and are passed over.
        if (!item->objectName().startsWith(QStringLiteral("menu."))) continue;
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        EXPECT_EQ(item->shortcutContext(), Qt::ApplicationShortcut) << item->objectName().toStdString();
    }
}

// Shortcuts valid in the whole application could act behind a sheet; here its modality has to hold
// them back.
TEST_F(MenuCommandsTest, NoKeyReachesTheWindowBehindAnOpenSheet) {
    open();
    store->setNewProjectVisible(true);
    settle();
    QWidget* sheet = root().sheets().current();
    ASSERT_NE(sheet, nullptr);
    // The keys are sent once the sheet is the active window, as they would be for a user.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Makes a generate command that got through visible: it would leave the refusal alert, so the
    // empty alert below shows that Ctrl+Return was stopped.
    EngineSeam::setChecking(*store, true);
    QTest::keyClick(sheet, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(sheet, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(sheet, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    settle();
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_FALSE(store->queueVisible());
    EXPECT_EQ(store->alert(), std::nullopt);
    EXPECT_TRUE(views.dialogs->asked.empty());
    // The sheet itself has to survive the four key presses.
    EXPECT_TRUE(store->newProjectVisible());
}

TEST_F(MenuCommandsTest, HistoryFromTheSettingsWindowShowsTheHistoryPageInTheStudioWindow) {
    open();
    settings->present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings.get()));
    // Sent to the settings window, which does not hold the menu bar; the application-wide context
    // carries the key over.
    QTest::keyClick(settings.get(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(store->page(), AppPage::history);
    // Checks the split view as well as the store, so the page has really been swapped.
    EXPECT_EQ(splitView().page()->objectName(), "page.History");
}

// Triggers the entries by their actions. Those that change the store's state or call a service are
// checked at once; the about box is looked up after settle().
TEST_F(MenuCommandsTest, CommandsWithoutKeysActOnTheStore) {
    open();
    action(QStringLiteral("voices"))->trigger();
    EXPECT_EQ(store->page(), AppPage::voices);
    action(QStringLiteral("gettingStarted"))->trigger();
    EXPECT_TRUE(store->setupVisible());
    action(QStringLiteral("openLibrary"))->trigger();
    // Comparing the whole list also proves that the folder was opened exactly once.
    EXPECT_EQ(fakes.services->openedFiles, std::vector<QString>{store->library().root()});
    action(QStringLiteral("about"))->trigger();
    settle();
    auto* about = find<QMessageBox>(QStringLiteral("aboutBox"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->informativeText(), "Version 1.1.0 (3)");
    action(QStringLiteral("checkForUpdates"))->trigger();
    // The status is already Checking when trigger() returns, while the outcome arrives later
    // through the event loop.
    EXPECT_TRUE(store->updater().status().is<UpdateStatus::Checking>());
    // The fixture's feed is a closed loopback port: the user's own check reports its failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->updater().status().is<UpdateStatus::Failed>(); }, 10000));
}

TEST_F(MenuCommandsTest, TheMenusReadAsOnLinux) {
    open();
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions()) {
        // The colon marks a menu's title and "-" a separator, so one flat list keeps both the
        // grouping and the order.
        titles << menu->text() + u':';
        for (QAction* item : menu->menu()->actions()) {
            titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
        }
    }
    // The complete list is compared: an entry added, renamed or moved in the menus needs the same
    // change here.
    EXPECT_EQ(titles, QStringList({"File:", "New project", "Save workspace", "Export audio…", "-", "Settings…", "-",
                                   "Quit", "Studio:", "Generate selected segment", "Generate unfinished segments",
                                   "Add segment", "Play / Pause active take", "-", "History", "My Voices",
                                   "Generation queue", "Help:", "Show getting started", "Open local library", "-",
                                   "About Fennimar Voice", "Check for Updates…"}));
}

}  // namespace
