/*
 * Drives the history page over a real store with key presses, clicks and scrolling, then reads
 * back the rows, labels and players it ends up with. A test writes a workspace through open(),
 * which makes the store, and only then calls show(), which builds the page on that store. Changes
 * reach the page through the event loop, so settle() stands between most actions and their checks;
 * where it is left out, the state before the refresh is what is being tested. Two players are in
 * play, the page's own and the store's shared one, and starting either has to stop the other.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QProgressBar>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <array>

#include "audio/audio_player.h"
#include "page_store_fixture.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/symbol_button.h"
#include "ui/pages/history_row.h"
#include "ui/pages/history_screen.h"

namespace {

class HistoryScreenTest : public PageStoreFixture {
protected:
    // Dereferences the store, so open() has to have run before it.
    void show() { page = shown(std::make_unique<HistoryScreen>(*store, views.platform())); }

    // Reads only the rows that exist as widgets. That equals the whole filtered history in tests
    // with two or three takes, but not in those with 60 or 300, where rows out of view have no
    // widget.
    QStringList rowTexts() const {
        QStringList texts;
        for (HistoryRow* row : page->rows()) texts << row->entry().take.text;
        return texts;
    }

    // Gives the whole text of the first visible label with this beginning, or an empty string when
    // there is none. A check can thus look for "2 takes" and still notice if more text follows.
    // Visibility is judged relative to the page, so labels of a hidden empty state don't count.
    QString labelText(const QString& startingWith) const {
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->isVisibleTo(page.get()) && label->text().startsWith(startingWith)) return label->text();
        }
        return {};
    }

    // Triggers the menu action directly, without opening the menu. An item text that matches
    // nothing triggers nothing, so callers have to check the effect.
    void choose(HistoryRow* row, const QString& item) {
        for (QAction* action : row->actionsMenu()->actions()) {
            if (action->text() == item) action->trigger();
        }
        settle();
    }

    // Picks the scroll area that holds the first row, in case the page has others. Needs at least
    // one row, as front() of an empty list is undefined.
    QScrollBar* listScrollBar() const {
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
            if (area->isAncestorOf(page->rows().front())) return area->verticalScrollBar();
        }
        return nullptr;
    }

    // A member of the derived class, so it is destroyed before the base destructor resets the
    // store the page was built on.
    std::unique_ptr<HistoryScreen> page;
};

// Two projects: "Narration" (one take, no voice, "Hello world") and "Café stories" (a starred take by "Mira").
Workspace twoProjects(const AudioTake& hello, const AudioTake& bonjour, VoiceProfile mira) {
    Workspace workspace = narrationWorkspace({QStringLiteral("Hello world")});
    workspace.projects.front().segments.front().name = QStringLiteral("Intro");
    workspace.projects.front().segments.front().takes = {hello};
    VoiceProject cafe;
    cafe.name = QStringLiteral("Café stories");
    cafe.segments.front().name = QStringLiteral("Chapter");
    // Pushed second, which puts this project at picker index 2, after "All" at 0 and "Narration"
    // at 1.
    cafe.segments.front().takes = {bonjour};
    workspace.projects.push_back(cafe);
    workspace.voices = {std::move(mira)};
    workspace.completedOnboarding = true;
    return workspace;
}

TEST_F(HistoryScreenTest, FiltersNarrowTheListButNeverTheCounts) {
    const QDateTime now = *fakes.now;
    VoiceProfile mira{.name = QStringLiteral("Mira")};
    AudioTake hello = takeWithFile(QStringLiteral("Hello world"), now.addSecs(-60));
    AudioTake bonjour = takeWithFile(QStringLiteral("Bonjour"), now.addSecs(-120));
    bonjour.favorite = true;
    // Set before twoProjects() is called, as the takes are copied into the workspace there. The id
    // is what ties the take to the name "Mira" that a search can find.
    bonjour.voiceID = mira.id;
    open(twoProjects(hello, bonjour, mira));
    show();
    // Newest first: the take of 60 seconds ago precedes the one of 120 seconds ago.
    const QStringList all{QStringLiteral("Hello world"), QStringLiteral("Bonjour")};
    EXPECT_EQ(rowTexts(), all);

    struct Case {
        QString search;
        int project;  // picker index: 0 all, 1 Narration, 2 Café stories
        bool starred;
        QStringList shown;
        bool clearShown;
    };
    // Filters combine, so Narration with starred gives nothing: the one starred take is in the
    // other project. A search looks at the take's text, its segment ("INTRO"), its voice ("mira")
    // and its project ("café"), ignoring case but not accents, so "cafe" finds nothing. A take
    // without a voice is found by "studio VOICE". Three spaces narrow nothing, yet the clear
    // button shows because the field isn't empty.
    const std::vector<Case> cases{
        {{}, 2, false, {QStringLiteral("Bonjour")}, false},
        {{}, 0, true, {QStringLiteral("Bonjour")}, false},
        {{}, 1, true, {}, false},
        {QStringLiteral("hello"), 0, false, {QStringLiteral("Hello world")}, true},
        {QStringLiteral("INTRO"), 0, false, {QStringLiteral("Hello world")}, true},
        {QStringLiteral("mira"), 0, false, {QStringLiteral("Bonjour")}, true},
        {QStringLiteral("studio VOICE"), 0, false, {QStringLiteral("Hello world")}, true},
        {QStringLiteral("   "), 0, false, all, true},
        {QStringLiteral("café"), 0, false, {QStringLiteral("Bonjour")}, true},
        {QStringLiteral("CAFÉ STO"), 0, false, {QStringLiteral("Bonjour")}, true},
        {QStringLiteral("cafe"), 0, false, {}, true},
    };
    for (const Case& c : cases) {
        page->searchField()->setText(c.search);
        page->projectPicker()->setCurrentIndex(c.project);
        // QComboBox emits activated only when a user picks an item, not from setCurrentIndex(), so
        // the signal is sent by hand.
        emit page->projectPicker()->activated(c.project);
        page->starredToggle()->setChecked(c.starred);
        settle();
        EXPECT_EQ(rowTexts(), c.shown) << c.search.toStdString() << " / " << c.project << " / " << c.starred;
        EXPECT_EQ(page->clearSearchButton()->isVisible(), c.clearShown) << c.search.toStdString();
        // The "No Results" label has to show exactly when the list is empty.
        EXPECT_EQ(!labelText(QStringLiteral("No Results")).isEmpty(), c.shown.isEmpty());
        // The totals stay those of the whole history under each filter: two takes of one second
        // each make 0:02, even when one row or none is listed.
        EXPECT_EQ(labelText(QStringLiteral("2 takes")), QStringLiteral("2 takes"));
        EXPECT_EQ(labelText(QStringLiteral("0:02")), QStringLiteral("0:02 of audio"));
    }
    QTest::mouseClick(page->clearSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_FALSE(page->clearSearchButton()->isVisible());
}

TEST_F(HistoryScreenTest, WithoutTakesTheEmptyStateBeatsEveryFilter) {
    open(workspaceWith({}));
    show();
    // Both a search and the star filter are on here, so "No takes yet" has to win over "No
    // Results" when there is nothing to filter at all.
    QTest::keyClicks(page->searchField(), QStringLiteral("nothing"));
    page->starredToggle()->setChecked(true);
    settle();
    EXPECT_FALSE(labelText(QStringLiteral("No takes yet")).isEmpty());
    EXPECT_TRUE(labelText(QStringLiteral("No Results")).isEmpty());
    EXPECT_EQ(labelText(QStringLiteral("0 takes")), QStringLiteral("0 takes"));
    EXPECT_EQ(labelText(QStringLiteral("0:00")), QStringLiteral("0:00 of audio"));
}

TEST_F(HistoryScreenTest, NothingMatchingShowsNoResultsForTheSearch) {
    open(workspaceWith({takeWithFile(QStringLiteral("Hello"), *fakes.now)}));
    show();
    QTest::keyClicks(page->searchField(), QStringLiteral(" zebra "));
    settle();
    // The message quotes the search as typed, with the spaces around "zebra" kept.
    EXPECT_EQ(labelText(QStringLiteral("No Results")), QStringLiteral("No Results for “ zebra ”"));
    EXPECT_EQ(labelText(QStringLiteral("1 take")), QStringLiteral("1 take"));
}

TEST_F(HistoryScreenTest, DaysAreHeadedTodayYesterdayOrTheirLongDate) {
    // Days are split at local midnight, so the takes are placed around the start of the local day
    // and not at fixed distances from now.
    const QDateTime startOfToday = fakes.now->toLocalTime().date().startOfDay();
    const QDateTime threeDaysBack = startOfToday.addDays(-3).addSecs(3600);
    // One minute on either side of midnight is enough to change the heading: "late" falls at 23:59
    // yesterday and "early" at 00:01 today. The takes are handed over oldest first, so the order
    // checked below has to come from sorting by time.
    open(workspaceWith({takeWithFile(QStringLiteral("old"), threeDaysBack),
                        takeWithFile(QStringLiteral("late"), startOfToday.addSecs(-60)),
                        takeWithFile(QStringLiteral("early"), startOfToday.addSecs(60))}));
    show();
    QStringList headings;
    for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("dayHeading"))) headings << label->text();
    EXPECT_EQ(headings, (QStringList{QStringLiteral("TODAY"), QStringLiteral("YESTERDAY"),
                                     QLocale().toString(threeDaysBack.date(), QLocale::LongFormat).toUpper()}));
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("early"), QStringLiteral("late"), QStringLiteral("old")}));
}

TEST_F(HistoryScreenTest, PlayTogglesItsTakeAndSwitchesBetweenTakes) {
    AudioTake first = takeWithFile(QStringLiteral("first"), fakes.now->addSecs(-10));
    AudioTake second = takeWithFile(QStringLiteral("second"), fakes.now->addSecs(-20));
    open(workspaceWith({first, second}));
    // Starts the shared player on the other take, so that the first click below can show that
    // playing a row silences it.
    store->player().load(library().url(second.path), true);
    show();
    AudioPlayer& player = page->player();
    const std::vector<HistoryRow*> rows = page->rows();
    QTest::mouseClick(rows[0]->playButton(), Qt::LeftButton);
    EXPECT_FALSE(store->player().isPlaying());
    EXPECT_EQ(player.loadedURL(), library().url(first.path));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(rows[0]->playButton()->accessibleName(), QStringLiteral("Pause take"));
    EXPECT_TRUE(rows[0]->progress()->isVisibleTo(rows[0]));
    EXPECT_FALSE(rows[1]->progress()->isVisibleTo(rows[1]));

    // A second click pauses. The progress bar stays visible, as the take is still the loaded one,
    // and a third click plays on.
    QTest::mouseClick(rows[0]->playButton(), Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(rows[0]->playButton()->accessibleName(), QStringLiteral("Play take"));
    EXPECT_TRUE(rows[0]->progress()->isVisibleTo(rows[0]));
    QTest::mouseClick(rows[0]->playButton(), Qt::LeftButton);
    EXPECT_TRUE(player.isPlaying());

    QTest::mouseClick(rows[1]->playButton(), Qt::LeftButton);
    EXPECT_EQ(player.loadedURL(), library().url(second.path));
    EXPECT_TRUE(player.isPlaying());
    // A take that is switched to starts from the beginning and doesn't take over the position of
    // the one before.
    EXPECT_EQ(player.position(), 0);
}

TEST_F(HistoryScreenTest, SharedPlaybackOrLeavingThePageStopsItsPlayer) {
    AudioTake take = takeWithFile(QStringLiteral("take"), *fakes.now);
    open(workspaceWith({take}));
    show();
    QTest::mouseClick(page->rows().front()->playButton(), Qt::LeftButton);
    ASSERT_TRUE(page->player().isPlaying());
    // The shared player takes over even though it loads the same file: what matters is which
    // player runs, not which take.
    store->player().load(library().url(take.path), true);
    EXPECT_FALSE(page->player().isPlaying());
    EXPECT_TRUE(store->player().isPlaying());

    QTest::mouseClick(page->rows().front()->playButton(), Qt::LeftButton);
    ASSERT_TRUE(page->player().isPlaying());
    // Minimizing keeps the page's sound going while hide(), as when leaving the page, stops it. A
    // handler that treated both as the page being hidden would fail here.
    page->showMinimized();
    settle();
    EXPECT_TRUE(page->player().isPlaying());
    page->hide();
    EXPECT_FALSE(page->player().isPlaying());
    // Leaving the page stops playback but doesn't unload the take.
    EXPECT_EQ(page->player().loadedURL(), library().url(take.path));
}

TEST_F(HistoryScreenTest, DeletingAsksFirstAndMovesTheFileToTheTrash) {
    AudioTake take = takeWithFile(QStringLiteral("take"), *fakes.now);
    open(workspaceWith({take}));
    show();
    // The trash may hold files from before, so the check compares with this count and not with
    // zero.
    const int trashed = trashedFiles();
    choose(page->rows().front(), QStringLiteral("Move to Trash…"));
    QMessageBox* box = page->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Move this take to the Trash?"));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Only this audio take is removed.")));
    // Cancelling has to leave both the history entry and the file in place.
    answer(box, QStringLiteral("Cancel"));
    EXPECT_EQ(store->historyEntries().size(), 1u);
    EXPECT_TRUE(QFile::exists(library().url(take.path)));

    choose(page->rows().front(), QStringLiteral("Move to Trash…"));
    // The menu item ends in an ellipsis and the button doesn't; answer() compares whole texts and
    // fails on a mismatch.
    answer(page->deleteConfirmation(), QStringLiteral("Move to Trash"));
    EXPECT_TRUE(store->historyEntries().empty());
    EXPECT_FALSE(QFile::exists(library().url(take.path)));
    EXPECT_EQ(trashedFiles(), trashed + 1);
    EXPECT_FALSE(labelText(QStringLiteral("No takes yet")).isEmpty());
}

// Guards against rebuilding the list for a change that leaves the set of takes as it is: that
// would lose the scroll position and the keyboard focus and make new widgets.
TEST_F(HistoryScreenTest, ChangesBesideARowKeepTheScrollPositionTheRowsAndTheFocus) {
    QList<AudioTake> takes;
    for (int i = 0; i < 60; ++i) {
        takes.push_back(takeWithFile(QStringLiteral("take %1").arg(i), fakes.now->addSecs(-60 * i)));
    }
    open(workspaceWith(takes));
    show();
    QScrollBar* bar = listScrollBar();
    ASSERT_NE(bar, nullptr);
    // A third of the way down lets the list move in both directions, so a jump to the top or to
    // the end would be noticed.
    bar->setValue(bar->maximum() / 3);
    settle();
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    const std::vector<HistoryRow*> rows = page->rows();
    // The middle one of the existing rows, so that it isn't at the edge where rows come and go.
    HistoryRow* row = rows[rows.size() / 2];
    const QUuid starred = row->entry().id();
    row->starButton()->setFocus();

    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"notice", [this] { store->showNotice(QStringLiteral("Saved.")); }},
        {"star", [row] { QTest::keyClick(row->starButton(), Qt::Key_Space); }},
        {"update progress", [this] { store->updater().setStatus({UpdateStatus::Downloading{.progress = 0.5}}); }},
    };
    // The changes run one after another on the same page. Comparing rows() compares pointers, so
    // the very same widgets have to remain, in the same order.
    for (const auto& [name, change] : changes) {
        EXPECT_EQ(widgetsCreatedBy(change), 0) << name;
        EXPECT_EQ(bar->value(), scrolled) << name;
        EXPECT_EQ(page->rows(), rows) << name;
        EXPECT_EQ(page->focusWidget(), row->starButton()) << name;
    }
    // Space must have starred the focused row's take and no other. A take that was never starred
    // may have no value, which counts as false.
    for (const HistoryEntry& entry : store->historyEntries()) {
        EXPECT_EQ(entry.take.favorite.value_or(false), entry.id() == starred);
    }
    EXPECT_EQ(row->starButton()->accessibleName(), QStringLiteral("Remove star"));
}

// Rows of every height the page reckons: Latin and Burmese scripts of one and of many lines, a Burmese voice, Burmese
// and long Latin segment and project names.
TEST_F(HistoryScreenTest, OnlyTheRowsInViewExistTheirTextFitsAndOneDragReachesTheEnd) {
    const QString burmese = QStringLiteral("မင်္ဂလာပါ။ ဒီနေ့ ရာသီဥတု သာယာပါတယ်။ ");
    VoiceProfile voice{.name = QStringLiteral("မြသီတာ")};
    Workspace workspace = workspaceWith({});
    workspace.voices = {voice};
    VoiceProject& burmeseProject = workspace.projects.front();
    burmeseProject.name = QStringLiteral("ပုံပြင်များ");
    burmeseProject.segments.push_back(Segment{.name = QStringLiteral("အခန်း ၁")});
    VoiceProject latinProject;
    latinProject.name = QStringLiteral("A project name long enough to be cut short ").repeated(3);
    latinProject.segments.front().name = QStringLiteral("ဇာတ်သိမ်း");
    latinProject.segments.push_back(Segment{.name = QStringLiteral("A segment name long enough to be cut ").repeated(4)});
    workspace.projects.push_back(latinProject);
    // Taken after the last push_back to projects and segments, since growing those lists may move
    // their elements and leave the pointers dangling.
    const std::array<Segment*, 4> segments{&workspace.projects[0].segments[0], &workspace.projects[0].segments[1],
                                           &workspace.projects[1].segments[0], &workspace.projects[1].segments[1]};
    QList<AudioTake> takes;
    for (int i = 0; i < 300; ++i) {
        // Mixes heights: Burmese text comes 1 to 7 times over and Latin text up to 40 times. Take
        // 6 has seven Burmese repeats and take 79 has forty Latin ones.
        const QString text = i % 3 == 0 ? burmese.repeated(1 + i % 7) : QStringLiteral("take %1 ").repeated(1 + i % 40);
        takes.push_back(takeWithFile(text, fakes.now->addSecs(-3600 * i)));
        if (i % 5 == 0) takes.back().voiceID = voice.id;
        // Copied only after the voice is set, so both lists agree. Two takes in a row go to each
        // segment in turn: 0 and 1 to the first, 2 and 3 to the second, 8 and 9 to the first
        // again. The list takes itself stays newest first and gives the expected ends.
        segments[(i / 2) % 4]->takes.push_back(takes.back());
    }
    open(workspace);
    show();
    // A row is too small when its text, wrapped at the row's present width, needs more height than
    // the row was given.
    const auto fits = [this] {
        for (HistoryRow* row : page->rows()) {
            if (row->heightForWidth(row->width()) > row->height()) return false;
        }
        return true;
    };
    // Far fewer than the 300 takes, so a row exists only near the visible part.
    EXPECT_LT(page->rows().size(), 15u);
    EXPECT_TRUE(fits());
    EXPECT_EQ(page->rows().front()->entry().id(), takes.front().id);

    QScrollBar* bar = listScrollBar();
    // One jump to the maximum has to land on the oldest take, although the rows in between were
    // never shown to be measured. The bound on widgets keeps the jump from leaving a row behind
    // for each take it passed.
    EXPECT_LT(widgetsCreatedBy([bar] { bar->setValue(bar->maximum()); }), 500);
    EXPECT_LT(page->rows().size(), 15u);
    EXPECT_TRUE(fits());
    EXPECT_EQ(page->rows().back()->entry().id(), takes.back().id);
}

// The store's history may be read, and so change, before the page's refresh comes: a scroll in between keeps the
// rows it has, and the refresh then lists what is left.
TEST_F(HistoryScreenTest, AScrollBeforeTheRefreshOfAShorterHistoryKeepsTheRowsItHas) {
    QList<AudioTake> takes;
    for (int i = 0; i < 60; ++i) takes.push_back(takeWithFile(QStringLiteral("take %1").arg(i), fakes.now->addSecs(-60 * i)));
    open(workspaceWith(takes));
    show();
    const std::vector<HistoryRow*> rows = page->rows();
    // Keeps the three newest takes. Without settle() the page hasn't refreshed yet, so its rows
    // still show entries the store has dropped.
    store->editWorkspace([](Workspace& w) { w.projects.front().segments.front().takes.resize(3); });
    ASSERT_EQ(store->historyEntries().size(), 3u);
    QScrollBar* bar = listScrollBar();
    // The scroll meets a history of 3 entries while the page still reckons with 60, so an old
    // index used on the new list would run past its end.
    bar->setValue(bar->maximum());
    EXPECT_EQ(page->rows(), rows);
    settle();
    QStringList texts;
    for (HistoryRow* row : page->rows()) texts << row->entry().take.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("take 0"), QStringLiteral("take 1"), QStringLiteral("take 2")}));
}

// Typing on looks only among what the search found so far, yet a change in between lets it look at everything again.
TEST_F(HistoryScreenTest, TypingOnNarrowsTheSearchAndAChangeInBetweenSearchesAfresh) {
    VoiceProfile mira{.name = QStringLiteral("Mira")};
    AudioTake hello = takeWithFile(QStringLiteral("Hello world"), fakes.now->addSecs(-60));
    AudioTake bonjour = takeWithFile(QStringLiteral("Bonjour"), fakes.now->addSecs(-120));
    bonjour.voiceID = mira.id;
    open(twoProjects(hello, bonjour, mira));
    show();
    QTest::keyClicks(page->searchField(), QStringLiteral("zo"));
    settle();
    EXPECT_EQ(rowTexts(), QStringList());
    // The search "zo" has found nothing so far. Renaming the voice makes "Bonjour" match, which a
    // search among the earlier, empty result would miss.
    store->editWorkspace([](Workspace& w) { w.voices.front().name = QStringLiteral("Zora"); });
    settle();
    EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("Bonjour")});
    QTest::keyClicks(page->searchField(), QStringLiteral("RA"));
    settle();
    EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("Bonjour")});
    // Four presses remove "zoRA" completely. A shorter search can match more, so it must not look
    // only among the earlier finds.
    for (int i = 0; i < 4; ++i) QTest::keyClick(page->searchField(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("Hello world"), QStringLiteral("Bonjour")}));
}

}  // namespace
