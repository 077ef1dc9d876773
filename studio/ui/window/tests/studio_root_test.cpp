/*
 * Tests the main window's content as a follower of the store: banner, alert, status line, pages,
 * sheets and language. A test usually changes the store or clicks a widget, calls settle() and
 * then reads the widgets. Much of it concerns lifetime: pages are kept across visits, a language
 * change replaces the split view, and each opening of a sheet makes a new one. QPointer, which
 * becomes null when its object is destroyed, tells a kept widget from a replaced one. Engine
 * states are set directly through EngineSeam.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "audio/audio_files.h"
#include "model/synthesis_device.h"
#include "store/engine_seam.h"
#include "ui/editor/segment_editor.h"
#include "ui/editor/status_progress.h"
#include "ui/editor/studio_editor.h"
#include "ui/kit/limited_line_edit.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/sheet_host.h"
#include "ui/pages/history_row.h"
#include "ui/pages/history_screen.h"
#include "ui/window/label_button.h"
#include "ui/window/notice_banner.h"
#include "ui/window/store_alert.h"
#include "window_fixture.h"

namespace {

class StudioRootTest : public WindowFixture {
protected:
    // A box that exists but is hidden counts as none, so the tests need not know whether a closed
    // box is deleted or kept.
    QMessageBox* alertBox() const {
        QMessageBox* box = root().alert().box();
        return box && box->isVisible() ? box : nullptr;
    }

    // A missing label gives an empty string, so the comparison fails with a readable message
    // instead of a null dereference.
    QString statusText(const QString& name) const {
        const auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
};

TEST_F(StudioRootTest, TheBannerShowsTheNoticeVerbatimTakesANewOneInPlaceAndIsDismissed) {
    open();
    NoticeBanner* banner = splitView().banner();
    EXPECT_FALSE(banner->isVisible());

    store->showNotice(QStringLiteral("Q&A <b>"));
    settle();
    auto* text = find<QLabel>(QStringLiteral("noticeText"));
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(text->text(), "Q&A <b>");
    // Plain text keeps QLabel from guessing that "<b>" is markup and hiding it.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);

    store->showNotice(QStringLiteral("Second"));
    settle();
    EXPECT_EQ(splitView().banner(), banner);
    // The label pointer from the first notice is still used here, so the text has to change within
    // the same label.
    EXPECT_EQ(text->text(), "Second");

    auto* dismiss = find<QAbstractButton>(QStringLiteral("dismissNotice"));
    EXPECT_EQ(dismiss->accessibleName(), "Dismiss notice");
    dismiss->click();
    settle();
    // Dismissing must clear the notice in the store too, or it would remain set behind a hidden
    // banner.
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(StudioRootTest, TheAlertShowsTheStoresSentenceAndOkClearsIt) {
    open();
    store->showAlert(QStringLiteral("Q&A <b> went wrong."));
    settle();
    QMessageBox* box = alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Fennimar Voice");
    EXPECT_EQ(box->text(), "Fennimar Voice");
    EXPECT_EQ(box->informativeText(), "Q&A <b> went wrong.");
    EXPECT_EQ(box->parentWidget(), window.get());

    store->showAlert(QStringLiteral("Another sentence."));
    settle();
    // A second sentence reuses the open box, so alerts do not stack up.
    EXPECT_EQ(alertBox(), box);
    EXPECT_EQ(box->informativeText(), "Another sentence.");

    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), "OK");
    box->buttons().front()->click();
    settle();
    EXPECT_EQ(store->alert(), std::nullopt);
    EXPECT_EQ(alertBox(), nullptr);
}

TEST_F(StudioRootTest, TheAlertOpensOverAnOpenSheetAndClosesWhenClearedElsewhere) {
    open();
    store->setQueueVisible(true);
    settle();
    Sheet* sheet = root().sheets().current();
    ASSERT_NE(sheet, nullptr);
    store->showAlert(QStringLiteral("Over the sheet."));
    settle();
    ASSERT_NE(alertBox(), nullptr);
    // Parented to the sheet rather than the window, the box belongs above the sheet that is
    // already open.
    EXPECT_EQ(alertBox()->parentWidget(), sheet);

    store->dismissAlert();
    settle();
    EXPECT_EQ(alertBox(), nullptr);
    // Clearing the alert must not take the sheet underneath with it.
    EXPECT_TRUE(store->queueVisible());
}

TEST_F(StudioRootTest, TheStatusLineFollowsTheEngineTheWorkspaceAndTheQueue) {
    open();
    // With neither ready nor checking set, the engine is reported as needing attention.
    EXPECT_EQ(statusText(QStringLiteral("engineStatus")), "Engine needs attention");
    EngineSeam::setChecking(*store, true);
    settle();
    EXPECT_EQ(statusText(QStringLiteral("engineStatus")), "Checking models…");
    EngineSeam::setChecking(*store, false);
    EngineSeam::setReady(*store, true);
    settle();
    EXPECT_EQ(statusText(QStringLiteral("engineStatus")), "Local engine ready");

    // The expected device depends on how the program was built. Setting useCPU below must give the
    // CPU text in either build.
    EXPECT_EQ(statusText(QStringLiteral("modelStatus")),
              buildHasGpuBackend() ? "VoxCPM2 · Q8 · GPU" : "VoxCPM2 · Q8 · CPU");
    store->editWorkspace([](Workspace& w) { w.useCPU = true; });
    settle();
    EXPECT_EQ(statusText(QStringLiteral("modelStatus")), "VoxCPM2 · Q8 · CPU");

    auto* queue = find<LabelButton>(QStringLiteral("queueButton"));
    EXPECT_EQ(queue->title(), "Queue is clear");
    for (int i = 0; i < 3; ++i) queueJob();
    settle();
    EXPECT_EQ(queue->title(), "3 active");
    queue->click();
    // Read without settle(), so the click has to set the flag before it returns.
    EXPECT_TRUE(store->queueVisible());
}

TEST_F(StudioRootTest, ALibraryPageIsKeptAndEveryVisitStartsItFromItsInitialValues) {
    Workspace workspace = quietWorkspace();
    const AudioTake take = giveTake(workspace);
    // The take needs a real file at its path, or the row would have nothing to play.
    AudioFiles::generateSilence(library().url(take.path), 1);
    open(workspace);
    // Watches the studio page from outside: it has to be alive and merely hidden once another page
    // is shown.
    QPointer<QWidget> studio = splitView().page();
    store->setPage(AppPage::history);
    settle();
    EXPECT_TRUE(studio && studio->isHidden());
    QPointer<HistoryScreen> history = qobject_cast<HistoryScreen*>(splitView().page());
    ASSERT_NE(history, nullptr);
    HistoryRow* row = history->rows().front();
    // From here to the page change the test disturbs everything a visit can alter: playback, the
    // delete question, the search text, the project choice and the starred filter. Each is checked
    // again after the return.
    QTest::mouseClick(row->playButton(), Qt::LeftButton);
    ASSERT_TRUE(history->player().isPlaying());
    for (QAction* action : row->actionsMenu()->actions()) {
        if (action->text() == QStringLiteral("Move to Trash…")) action->trigger();
    }
    ASSERT_NE(history->deleteConfirmation(), nullptr);
    history->searchField()->setText(QStringLiteral("Take"));
    history->projectPicker()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the
    // signal is sent by hand.
    emit history->projectPicker()->activated(1);
    history->starredToggle()->setChecked(true);
    settle();

    store->setPage(AppPage::studio);
    settle();
    store->setPage(AppPage::history);
    settle();
    // The page is the same object as before, so the initial values below come from a reset and not
    // from a new screen.
    ASSERT_EQ(splitView().page(), history);
    EXPECT_TRUE(history->searchField()->text().isEmpty());
    EXPECT_EQ(history->projectPicker()->currentIndex(), 0);
    EXPECT_FALSE(history->starredToggle()->isChecked());
    EXPECT_TRUE(!history->deleteConfirmation() || !history->deleteConfirmation()->isVisible());
    EXPECT_FALSE(history->player().isPlaying());
    // Stopping is not enough: the player must also have let go of the file.
    EXPECT_EQ(history->player().loadedURL(), std::nullopt);
    // The take has no star, so a starred filter still in force would leave this list empty. The
    // next line shows that the take itself was not deleted.
    EXPECT_EQ(history->rows().size(), 1u);
    EXPECT_EQ(store->historyEntries().size(), 1u);
}

// Hidden, the kept studio page follows nothing; shown again, it shows what changed meanwhile and starts at the top.
TEST_F(StudioRootTest, TheStudioPageIsKeptAndCatchesUpWhenShownAgain) {
    Workspace workspace = quietWorkspace();
    VoiceProject& project = workspace.projects.front();
    while (project.segments.size() < 8) project.segments.push_back(Segment{.name = QStringLiteral("More")});
    open(workspace);
    QPointer<StudioEditor> editor = qobject_cast<StudioEditor*>(splitView().page());
    ASSERT_NE(editor, nullptr);
    QScrollBar* script = find<QScrollArea>(QStringLiteral("scriptColumn"))->verticalScrollBar();
    // Eight segments have to overflow the column; without a scroll range the final check for 0
    // would prove nothing.
    ASSERT_GT(script->maximum(), 0);
    script->setValue(script->maximum());
    LimitedLineEdit* firstName = editor->cards().front()->nameField();
    const QString before = firstName->text();

    store->setPage(AppPage::history);
    settle();
    // One rename and one addition are made while the page is hidden, covering both a changed card
    // and a new one.
    store->editWorkspace([](Workspace& w) {
        w.projects.front().segments.front().name = QStringLiteral("Renamed while away");
        w.projects.front().segments.push_back(Segment{.name = QStringLiteral("Added while away")});
    });
    store->showNotice(QStringLiteral("A notice"));
    settle();
    // The hidden page still shows the old name and eight cards, although the store already holds
    // nine segments.
    EXPECT_EQ(firstName->text(), before);
    EXPECT_EQ(editor->cards().size(), 8);

    store->setPage(AppPage::studio);
    settle();
    ASSERT_EQ(splitView().page(), editor);
    EXPECT_EQ(firstName->text(), "Renamed while away");
    ASSERT_EQ(editor->cards().size(), 9);
    EXPECT_EQ(editor->cards().back()->nameField()->text(), "Added while away");
    EXPECT_EQ(find<QLabel>(QStringLiteral("overline"))->text(), "SCRIPT / 9 SEGMENTS · 0 TAKES SAVED");
    // The bar was left at its maximum, so 0 shows that the return scrolled to the top.
    EXPECT_EQ(script->value(), 0);
}

TEST_F(StudioRootTest, TheStudioPageIsTheEditorAndTheStatusLineHoldsTheProgressPill) {
    open();
    auto* editor = qobject_cast<StudioEditor*>(splitView().page());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->cards().size(), qsizetype(store->project()->segments.size()));
    EXPECT_NE(splitView().statusLine()->findChild<StatusProgress*>(), nullptr);
    store->setPage(AppPage::history);
    settle();
    EXPECT_EQ(qobject_cast<StudioEditor*>(splitView().page()), nullptr);
}

TEST_F(StudioRootTest, ALanguageChosenInTheMenuRebuildsTheSplitViewWhileASheetStaysOpen) {
    open();
    store->setDictionaryVisible(true);
    settle();
    // The sheet is watched separately from the split view and its page: those two must be
    // destroyed, the sheet must survive.
    QPointer<Sheet> sheet = root().sheets().current();
    QPointer<StudioSplitView> before = &splitView();
    QPointer<QWidget> page = splitView().page();

    // The menu's own action changes the language, as the user's choice does.
    QMenu* menu = find<QMenu>(QStringLiteral("languageMenu"));
    ASSERT_NE(menu, nullptr);
    // Sent by hand because the menu is never opened on screen; whatever it prepares on opening
    // then happens before its actions are read.
    emit menu->aboutToShow();
    QAction* thai = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->text().contains(QStringLiteral("ไทย"))) thai = item;
    }
    ASSERT_NE(thai, nullptr);
    thai->trigger();
    settle();

    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(store->workspace().effectiveLanguage(), "th");
    ASSERT_NE(find<QLabel>(QStringLiteral("pageTitle")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), store->tr(L10n::Key::studio));
    // Guards the comparison above, which would also pass if the Thai text were simply the English
    // one.
    EXPECT_NE(store->tr(L10n::Key::studio), "Voice studio");
    // The rebuilt status line must show the current engine state at once, without waiting for a
    // change.
    EXPECT_EQ(statusText(QStringLiteral("engineStatus")), "Engine needs attention");
    EXPECT_EQ(root().sheets().current(), sheet);
    EXPECT_TRUE(sheet && sheet->isVisible());
}

TEST_F(StudioRootTest, SheetFlagsRoundTripAndEachOpeningBuildsANewSheet) {
    open();
    store->setExportVisible(true);
    settle();
    QPointer<Sheet> first = root().sheets().current();
    ASSERT_NE(first, nullptr);
    // Closing from the sheet's side has to reset the store's flag, while the second half closes
    // from the store's side. Both ways must destroy the sheet.
    first->reject();
    settle();
    EXPECT_FALSE(store->exportVisible());
    EXPECT_EQ(first, nullptr);

    store->setExportVisible(true);
    settle();
    QPointer<Sheet> second = root().sheets().current();
    ASSERT_NE(second, nullptr);
    // Clearing the flag destroys this sheet just as reject() destroyed the first.
    store->setExportVisible(false);
    settle();
    EXPECT_EQ(second, nullptr);
}

TEST_F(StudioRootTest, TheStartUpLoadsTheSelectedTakeAndTheVoiceWizardStopsPlayback) {
    Workspace workspace = quietWorkspace();
    const AudioTake take = giveTake(workspace);
    open(workspace);
    // Nothing has been played yet, so the URL can only have been loaded by the start-up.
    EXPECT_EQ(store->player().loadedURL(), library().url(take.path));
    EXPECT_FALSE(store->engineChecking());
    // Shown again it starts up again; a minimised window that comes back does not.
    for (const bool minimised : {true, false}) {
        // Empties the player, so a URL found afterwards must come from a new start-up.
        store->player().clear();
        minimised ? window->showMinimized() : window->hide();
        settle();
        window->showNormal();
        settle();
        // After minimising, the player stays empty; after hiding, the selected take is loaded
        // again.
        EXPECT_EQ(store->player().loadedURL(), minimised ? std::nullopt : std::optional(library().url(take.path)))
            << minimised;
    }

    store->player().toggle();
    ASSERT_TRUE(store->player().isPlaying());
    store->setVoiceWizardVisible(true);
    // Checked before any settle(), so playback must stop within the setter itself.
    EXPECT_FALSE(store->player().isPlaying());
    store->setVoiceWizardVisible(false);
    settle();
    // Closing the wizard does not resume the take.
    EXPECT_FALSE(store->player().isPlaying());
}

}  // namespace
