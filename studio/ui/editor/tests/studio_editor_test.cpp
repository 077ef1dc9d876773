/*
 * Tests the whole editor page over a store: header counts, segment cards, import, the bottom bar
 * with its job controls, the engine notice and the playback bar. Actions start at a page button or
 * directly at the store, and the page is expected to follow the store in both cases after
 * settle(). Engine scripts control how long jobs run and what progress they report, and
 * waitUntil() covers what depends on the engine or an animation. Several tests compare card
 * pointers before and after a change, because a rebuilt card would lose the cursor, focus and undo
 * history of its text.
 */
#include "ui/editor/studio_editor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QVariantAnimation>

#include "editor_fixture.h"
#include "store/engine_seam.h"
#include "model/voice_job.h"
#include "model/text_util.h"
#include "ui/editor/generation_card.h"
#include "ui/editor/playback_bar.h"
#include "ui/editor/segment_editor.h"
#include "ui/editor/segment_progress_banner.h"
#include "ui/editor/status_progress.h"
#include "ui/kit/limited_text_edit.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/reveal.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_view.h"
#include "ui_fakes.h"

namespace {

class StudioEditorTest : public EditorFixture {
protected:
    std::unique_ptr<StudioEditor> pageOn(StudioStore& store, EditorPanels panels = {}) {
        auto page = std::make_unique<StudioEditor>(store, views.platform(), std::move(panels));
        // Size and visibility matter: the geometry, scrolling and focus checks need a page that is
        // laid out and shown.
        page->resize(1220, 860);
        page->show();
        return page;
    }
    static QString text(const QWidget& page, const char* name) {
        const auto* label = page.findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(&page) ? label->text() : QStringLiteral("<hidden>");
    }
    // The type defaults to a push button, the most common target here. The result is null when no
    // child has both the name and the type, so callers use names that the page is known to have.
    template <typename T = QPushButton>
    static T* find(const QWidget& page, const char* name) {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    // The widget has to exist even when it is hidden, because the result of find() is used without
    // a null check.
    static bool shown(const QWidget& page, const char* name) { return find<QWidget>(page, name)->isVisibleTo(&page); }
    static QUuid idAt(const StudioStore& store, size_t index) { return store.project()->segments.at(index).id; }
    // Needs at least two segments, because the job is started for index 1. That leaves the first
    // segment, which is selected by default, without a job.
    std::unique_ptr<StudioStore> storeWithRunningJob(int segments) {
        script(QStringLiteral("sleep 30"));
        QStringList texts;
        for (int i = 0; i < segments; ++i) texts << QStringLiteral("Line %1.").arg(i + 1);
        auto store = storeOn(narration(texts));
        store->generateSegment(idAt(*store, 1));
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns the store.
        EXPECT_TRUE(waitUntil([&] { return store->runningJob() != nullptr; }));
        return store;
    }

    FakeViews views;
};

TEST_F(StudioEditorTest, WithoutAProjectCountsZeroAndStillOffersToAddSegments) {
    const auto store = storeOn(narration({QStringLiteral("One.")}));
    // No project has this new id, so the page is left without one and must count zero instead of
    // reading a missing project.
    store->selectProject(QUuid::createUuid());
    const auto page = pageOn(*store);
    EXPECT_EQ(text(*page, "overline"), "SCRIPT / 0 SEGMENTS · 0 TAKES SAVED");
    EXPECT_EQ(text(*page, "summary"), "0 characters · 0 takes in project · autosave on");
    EXPECT_TRUE(shown(*page, "addSegment"));
    EXPECT_TRUE(shown(*page, "addSegmentLink"));
    EXPECT_TRUE(page->cards().isEmpty());
}

TEST_F(StudioEditorTest, CountsTakesAndCharactersOfTheWholeProject) {
    for (int takes : {0, 1, 2}) {
        // The first text is 5 characters, since the hand with its skin tone counts as one. The
        // takes go to the second segment, so a count of the first segment alone would fail.
        Workspace w = narration({QStringLiteral("Hi 👋🏽."), QStringLiteral("မင်္ဂလာပါ")});
        for (int i = 0; i < takes; ++i) w.projects.front().segments[1].takes.push_back(takeWithFile("t"));
        const auto store = storeOn(w);
        const auto page = pageOn(*store);
        const QString noun = takes == 1 ? "take" : "takes";
        EXPECT_EQ(text(*page, "summary"), QString("%1 characters · %2 %3 in project · autosave on")
                                              .arg(5 + TextUtil::characterCount("မင်္ဂလာပါ"))
                                              .arg(takes)
                                              .arg(noun));
        EXPECT_EQ(text(*page, "overline"), QString("SCRIPT / 2 SEGMENTS · %1 TAKES SAVED").arg(takes));
        EXPECT_EQ(page->cards().size(), 2);
    }
}

TEST_F(StudioEditorTest, BottomBarFollowsTheSelectedSegmentsJob) {
    const auto store = storeWithRunningJob(3);
    const auto page = pageOn(*store);
    // This segment has no job, so the bar offers to generate, and the button text mentions the one
    // job active elsewhere.
    store->selectSegment(idAt(*store, 0));
    settle();
    EXPECT_TRUE(shown(*page, "generatePrimary"));
    EXPECT_FALSE(shown(*page, "jobControls"));
    EXPECT_EQ(text(*page, "primaryText"), "Queue new take (1 active)");
    EXPECT_EQ(page->findChild<GenerationCard*>()->parentWidget()->parentWidget()->layout()->contentsMargins().top(), 14);

    store->generateSegment(idAt(*store, 0));
    settle();
    EXPECT_FALSE(shown(*page, "generatePrimary"));
    EXPECT_EQ(text(*page, "jobText"), "Queued in local engine");
    // Cancel acts on the job of the selected segment. The running job of the other segment must
    // survive it.
    find(*page, "cancelJob")->click();
    settle();
    EXPECT_EQ(store->job(idAt(*store, 0)), nullptr);
    EXPECT_NE(store->job(idAt(*store, 1)), nullptr);
    EXPECT_TRUE(shown(*page, "generatePrimary"));

    store->selectSegment(idAt(*store, 1));
    settle();
    EXPECT_EQ(text(*page, "jobText"), "Generating Part 2…");
    find(*page, "queueAndLog")->click();
    EXPECT_TRUE(store->queueVisible());
}

TEST_F(StudioEditorTest, EngineNoticeTellsWhyTheGenerateButtonsAreOff) {
    const auto store = storeOn(narration({QStringLiteral("One.")}), false);
    // The seam sets the engine's state directly, so the notice can be tested without a real check
    // of the engine. The spinner stands for a check in progress, and the symbol replaces it once
    // the check has ended.
    EngineSeam::setChecking(*store, true);
    EngineSeam::setMessage(*store, QStringLiteral("Verifying…"));
    const auto page = pageOn(*store);
    settle();
    EXPECT_TRUE(shown(*page, "engineNotice"));
    EXPECT_TRUE(page->findChild<QWidget*>("engineNotice")->findChild<Spinner*>()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->findChild<QWidget*>("engineNotice")->findChild<SymbolView*>()->isVisibleTo(page.get()));
    EXPECT_EQ(text(*page, "engineMessage"), "Verifying…");
    EXPECT_FALSE(find(*page, "generateAll")->isEnabled());
    EXPECT_FALSE(find(*page, "generatePrimary")->isEnabled());
    // The shortcut is taken away along with the button while the engine is not ready.
    EXPECT_TRUE(find(*page, "generatePrimary")->shortcut().isEmpty());

    EngineSeam::setChecking(*store, false);
    // The angle brackets have to arrive in the label unchanged: escaping them or dropping the part
    // between them would fail the comparison below.
    EngineSeam::setMessage(*store, QStringLiteral("Model file missing: <voice.gguf>"));
    settle();
    EXPECT_FALSE(page->findChild<QWidget*>("engineNotice")->findChild<Spinner*>()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->findChild<QWidget*>("engineNotice")->findChild<SymbolView*>()->isVisibleTo(page.get()));
    EXPECT_EQ(text(*page, "engineMessage"), "Model file missing: <voice.gguf>");
    // The message can be selected with the mouse, so that a user can copy it.
    EXPECT_TRUE(find<QLabel>(*page, "engineMessage")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(find(*page, "generatePrimary")->isEnabled());

    // The message is still set at this point. Being ready is enough to hide the notice and enable
    // the button.
    EngineSeam::setReady(*store, true);
    settle();
    EXPECT_FALSE(shown(*page, "engineNotice"));
    EXPECT_TRUE(find(*page, "generatePrimary")->isEnabled());
}

TEST_F(StudioEditorTest, ToolLabelsAreBurmeseOnlyForExactlyMy) {
    struct Case {
        const char* language;
        QString import, dialogue;
    };
    // The language is compared as a whole, so "my-MM" does not count as "my" and gets the English
    // labels, just like an unknown code.
    const Case cases[] = {{"my", "ဖိုင်သွင်းမည်", "စကားပြောခန်းခွဲမည်"},
                          {"en", "Import…", "Dialogue"},
                          {"my-MM", "Import…", "Dialogue"},
                          {"xx", "Import…", "Dialogue"}};
    for (const Case& c : cases) {
        Workspace w = narration({QStringLiteral("One.")});
        w.language = QString::fromLatin1(c.language);
        const auto store = storeOn(w);
        const auto page = pageOn(*store);
        EXPECT_EQ(find(*page, "import")->text(), c.import) << c.language;
        EXPECT_EQ(find(*page, "dialogue")->text(), c.dialogue) << c.language;
    }
}

TEST_F(StudioEditorTest, PlayerToggleShowsAndHidesThePlaybackBar) {
    const auto store = storeOn(narration({QStringLiteral("One."), QStringLiteral("Two.")}));
    std::vector<std::optional<QUuid>> built;
    EditorPanels panels;
    panels.playbackBar = [&](StudioStore&, AudioPlayer&, std::optional<QUuid> segment) -> QWidget* {
        // Records the segment of each request for a bar, which makes both the number of builds and
        // their targets checkable.
        built.push_back(segment);
        return new QLabel(QStringLiteral("bar"));
    };
    const auto page = pageOn(*store, panels);
    auto* toggle = find<PillButton>(*page, "playerToggle");
    EXPECT_TRUE(shown(*page, "playbackSlot"));
    EXPECT_EQ(toggle->toolTip(), "Hide preview player");
    EXPECT_EQ(toggle->findChild<QLabel*>()->text(), "Hide player");
    EXPECT_EQ(toggle->findChild<SymbolView*>()->symbol(), "chevron.down");

    toggle->click();
    settle();
    EXPECT_FALSE(store->showPlaybackBar());
    EXPECT_FALSE(shown(*page, "playbackSlot"));
    EXPECT_EQ(toggle->toolTip(), "Show preview player");
    EXPECT_EQ(toggle->findChild<QLabel*>()->text(), "Show player");
    EXPECT_EQ(toggle->findChild<SymbolView*>()->symbol(), "waveform");

    // The selection changes while the bar is hidden. The bar shown next must belong to the new
    // segment, and two builds in total are expected: one for segment 0 and one for segment 1.
    store->selectSegment(idAt(*store, 1));
    toggle->click();
    settle();
    EXPECT_TRUE(shown(*page, "playbackSlot"));
    EXPECT_EQ(built, (std::vector<std::optional<QUuid>>{idAt(*store, 0), idAt(*store, 1)}));
}

// Tells a change that is still moving from one that has finished or was made without animation.
bool atRest(const Reveal& reveal) { return reveal.animation()->state() == QAbstractAnimation::Stopped; }

TEST_F(StudioEditorTest, ThePlayerToggleMovesTheBarInAFifthOfASecondAndOtherChangesAtOnce) {
    const auto store = storeOn(narration({QStringLiteral("One.")}));
    EditorPanels panels;
    panels.playbackBar = [](StudioStore&, AudioPlayer&, std::optional<QUuid>) -> QWidget* {
        return new QLabel(QStringLiteral("bar"));
    };
    const auto page = pageOn(*store, panels);
    auto* reveal = find<Reveal>(*page, "playbackReveal");
    find(*page, "playerToggle")->click();
    settle();
    EXPECT_EQ(reveal->animation()->duration(), 200);
    EXPECT_EQ(reveal->animation()->easingCurve().type(), QEasingCurve::InOutQuad);
    // The reveal hides when its animation has finished, not on the click, so this has to wait.
    ASSERT_TRUE(waitUntil([&] { return reveal->isHidden(); }));

    find(*page, "playerToggle")->click();
    settle();
    EXPECT_FALSE(reveal->isHidden());
    ASSERT_TRUE(waitUntil([&] { return atRest(*reveal); }));
    // Applies pending layout work first; otherwise the geometry below could still be from the
    // middle of the movement.
    page->layout()->activate();
    EXPECT_EQ(find<QWidget>(*page, "playbackSlot")->geometry(), reveal->rect());
    // The bar spans the page's full width and ends at its bottom edge, so its top is the page
    // height minus its own height.
    EXPECT_EQ(reveal->geometry(), QRect(0, page->height() - reveal->height(), page->width(), reveal->height()));

    // Changed at the store instead of through the toggle: the bar must be gone after settle(),
    // with no animation left running.
    store->setShowPlaybackBar(false);
    settle();
    EXPECT_TRUE(reveal->isHidden());
    EXPECT_TRUE(atRest(*reveal));
}

TEST_F(StudioEditorTest, TheBarsOwnHideButtonMovesItAsTheToggleDoes) {
    const auto store = storeOn(narration({QStringLiteral("One.")}));
    EditorPanels panels;
    panels.playbackBar = [](StudioStore& s, AudioPlayer& player, std::optional<QUuid> segment) -> QWidget* {
        // The real bar is used here because the test clicks its own hide button.
        return new PlaybackBar(s, player, segment);
    };
    const auto page = pageOn(*store, panels);
    auto* reveal = find<Reveal>(*page, "playbackReveal");
    page->findChild<PlaybackBar*>()->hideButton()->click();
    settle();
    EXPECT_FALSE(store->showPlaybackBar());
    EXPECT_EQ(reveal->animation()->duration(), 200);
    // The store already says hidden while the bar is still moving. This shows that the button
    // starts the same animation as the toggle rather than hiding the bar at once.
    EXPECT_FALSE(atRest(*reveal));
    ASSERT_TRUE(waitUntil([&] { return reveal->isHidden(); }));
}

TEST_F(StudioEditorTest, TheCardComesWithTheRunningJobAndGoesWhenItEnds) {
    const auto store = storeWithRunningJob(2);
    const auto page = pageOn(*store);
    auto* reveal = find<Reveal>(*page, "generationReveal");
    auto* card = page->findChild<GenerationCard*>();
    ASSERT_TRUE(waitUntil([&] { return card->isVisibleTo(page.get()); }));
    snapshot(*page, page->size(), QStringLiteral("studio_editor_card"));
    // The sizes are compared at rest, because the reveal's height changes while it opens. The card
    // then fills it exactly.
    EXPECT_TRUE(atRest(*reveal));
    EXPECT_EQ(card->geometry(), reveal->rect());
    EXPECT_GT(reveal->height(), 100);

    // Ending the job closes the card with its own, slower animation of 350 ms, so hiding is waited
    // for again.
    store->cancel(store->runningJob()->id);
    ASSERT_TRUE(waitUntil([&] { return reveal->isHidden(); }));
    EXPECT_EQ(reveal->animation()->duration(), 350);
    EXPECT_TRUE(card->isHidden());
}

TEST_F(StudioEditorTest, ImportAsksForOneTextFileAndACancelChangesNothing) {
    const auto store = storeOn(narration({QStringLiteral("Old text.")}));
    const auto page = pageOn(*store);
    const QString file = QDir(libraryRoot()).filePath("script.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("First paragraph.\n\nSecond paragraph.\n");
    // The file is closed before it is imported, so that its text has been written to disk.
    out.close();

    // The first panel is cancelled and must leave the old text alone. The second returns the file,
    // whose text then replaces it.
    views.filePanels->answers = {std::nullopt, file};
    find(*page, "import")->click();
    settle();
    ASSERT_EQ(views.filePanels->requests.size(), 1u);
    EXPECT_EQ(views.filePanels->requests[0].prompt, "Import");
    EXPECT_EQ(views.filePanels->requests[0].mode, FilePanelRequest::Mode::openFile);
    EXPECT_TRUE(views.filePanels->requests[0].nameFilters.first().contains("*.txt *.md *.srt"));
    EXPECT_EQ(store->project()->segments.size(), 1u);
    EXPECT_EQ(store->project()->segments[0].text, "Old text.");

    find(*page, "import")->click();
    settle();
    EXPECT_NE(store->project()->segments[0].text, "Old text.");
    // The number of cards follows the store, however many segments the import makes of the text.
    EXPECT_EQ(page->cards().size(), qsizetype(store->project()->segments.size()));
}

TEST_F(StudioEditorTest, CardsAreKeptByIdWhenSegmentsChangeAndMove) {
    const auto store = storeOn(narration({QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three.")}));
    const auto page = pageOn(*store);
    const QList<SegmentEditor*> before = page->cards();
    store->mutateSegment(idAt(*store, 2), [](Segment& s) { s.text = QStringLiteral("Changed."); });
    store->moveSegment(idAt(*store, 0), 1);
    settle();
    // The same card objects appear in the new order: segment 0 has moved past segment 1, and the
    // edited third one was not rebuilt. The loop then checks that cards and segments agree at each
    // position.
    EXPECT_EQ(page->cards(), (QList<SegmentEditor*>{before[1], before[0], before[2]}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page->cards()[i]->segmentID(), idAt(*store, size_t(i)));

    // The new card is added at the end, and the three existing ones stay the same objects.
    store->addSegment();
    settle();
    ASSERT_EQ(page->cards().size(), 4);
    EXPECT_EQ(page->cards().mid(0, 3), (QList<SegmentEditor*>{before[1], before[0], before[2]}));
}

TEST_F(StudioEditorTest, AddingASegmentBringsItsCardIntoViewWithTheCursorInItsText) {
    QStringList texts;
    for (int i = 0; i < 8; ++i) texts << QStringLiteral("Line %1.").arg(i + 1);
    const auto store = storeOn(narration(texts));
    const auto page = pageOn(*store);
    // A widget has the focus only in an active window, so the last check of this test depends on
    // this call.
    page->activateWindow();
    auto* column = find<QScrollArea>(*page, "scriptColumn");
    ASSERT_EQ(column->verticalScrollBar()->value(), 0);

    find(*page, "addSegment")->click();
    settle();
    ASSERT_EQ(page->cards().size(), 9);
    SegmentEditor* added = page->cards().back();
    // Maps the card into the viewport's coordinates. The complete card has to be visible, not just
    // its upper edge.
    const QRect inView(added->mapTo(column->viewport(), QPoint()), added->size());
    EXPECT_TRUE(column->viewport()->rect().contains(inView)) << "the new card is in view";
    EXPECT_TRUE(added->scriptEditor()->hasFocus());
}

// Which of its forms a card's progress banner shows: "", "queued" or "running".
QString bannerForm(const SegmentEditor& card) {
    const auto* banner = card.findChild<SegmentProgressBanner*>();
    // An empty result stands for no job on the card. A visible banner without its queued part
    // counts as running.
    if (!banner->isVisibleTo(&card)) return {};
    return banner->findChild<QWidget*>("queued")->isVisibleTo(&card) ? "queued" : "running";
}

int shownPercent(const SegmentEditor& card) {
    // Drops the percent sign, so "37%" gives 37. Text without a number gives 0, which the callers
    // treat as no progress yet.
    return card.findChild<QLabel*>("percent")->text().chopped(1).toInt();
}

TEST_F(StudioEditorTest, ACardsGenerateRunsInTheEngineShowsItsProgressAndIsCancelled) {
    // The engine's output drives the progress: the first line names block 4, and half a second
    // later the next names block 30, so the percentage must rise. The long sleep keeps the job
    // running until it is cancelled.
    script(QStringLiteral("say create_tensor: loading tensor blk.4.ffn\nsleep 0.5\n"
                          "say create_tensor: loading tensor blk.30.ffn\nsleep 30"));
    const auto store = storeOn(narration({QStringLiteral("One."), QStringLiteral("Two.")}));
    const auto page = pageOn(*store);
    // The status pill stands outside the page and is linked to it through the store alone, so it
    // shows that both report the same job.
    StatusProgress pill(*store, store->live());
    SegmentEditor* first = page->cards()[0];
    SegmentEditor* second = page->cards()[1];

    first->findChild<QPushButton*>("generate")->click();
    // Waiting for a value above 0 makes early a real starting point for the comparison that
    // follows.
    ASSERT_TRUE(waitUntil([&] { return bannerForm(*first) == "running" && shownPercent(*first) > 0; }));
    const int early = shownPercent(*first);
    EXPECT_FALSE(pill.isHidden());
    EXPECT_TRUE(pill.findChild<QLabel*>("caption")->text().endsWith("%"));
    ASSERT_TRUE(waitUntil([&] { return shownPercent(*first) > early; }));

    second->findChild<QPushButton*>("generate")->click();
    settle();
    EXPECT_EQ(bannerForm(*second), "queued");
    EXPECT_EQ(bannerForm(*first), "running");

    store->selectSegment(idAt(*store, 0));
    settle();
    first->findChild<QPushButton*>("cancelRunning")->click();
    ASSERT_TRUE(waitUntil([&] { return bannerForm(*first).isEmpty(); }));
    // A cancelled job leaves no take behind, and both cards are still the original objects.
    EXPECT_EQ(store->project()->segments[0].takes.size(), 0u);
    EXPECT_EQ(page->cards(), (QList<SegmentEditor*>{first, second}));
}

TEST_F(StudioEditorTest, TypingGoesOnWhileAnotherSegmentsJobEnds) {
    const auto store = storeOn(narration({QStringLiteral("One."), QStringLiteral("Two.")}));
    const auto page = pageOn(*store);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    SegmentEditor* first = page->cards()[0];
    // No sleeping script is set, so this job runs to its end and stores a take while the other
    // card is being edited.
    store->generateSegment(idAt(*store, 1));
    auto* editor = first->scriptEditor();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    // Position 3 lies between "One" and the full stop. "X" moves the cursor to 4 and "Y" to 5,
    // which gives "OneXY." if the cursor was not reset in between.
    cursor.setPosition(3);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor, "X");

    ASSERT_TRUE(waitUntil([&] { return store->project()->segments[1].takes.size() == 1; }));
    settle();
    QTest::keyClicks(editor, "Y");
    EXPECT_EQ(page->cards()[0], first);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->textCursor().position(), 5);
    EXPECT_EQ(store->project()->segments[0].text, "OneXY.");
    // One undo removes both letters, although the job ended between them. If the page had set the
    // text again, the undo history would have been cleared.
    editor->undo();
    EXPECT_EQ(store->project()->segments[0].text, "One.");
}

}  // namespace
