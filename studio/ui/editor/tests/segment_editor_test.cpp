/*
 * Drives single segment cards against a store and checks both what the card shows and what the
 * store ends up holding. A test builds a workspace, opens a store on it, makes a card for one
 * position and acts on child widgets found by object name. The store is the state they share: an
 * edit goes from widget to store, and a store change comes back to the card, so settle() runs
 * before the card's labels and buttons are read again. Dialog answers are queued before the action
 * that asks, and a replaced dialog host has to be in place before the card is made.
 */
#include "ui/editor/segment_editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "alert_answer.h"
#include "editor_fixture.h"
#include "model/text_util.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/limited_line_edit.h"
#include "ui/kit/limited_text_edit.h"
#include "ui_fakes.h"

namespace {

class SegmentEditorTest : public EditorFixture {
protected:
    // The card of the selected project's segment at index.
    std::unique_ptr<SegmentEditor> cardAt(StudioStore& store, size_t index) {
        const auto& segments = store.project()->segments;
        // The card is told its index and the segment count when it is made, and its move and
        // delete items follow from these. After the list has changed, make a new card to get a
        // menu for the new position.
        return std::make_unique<SegmentEditor>(store, platform, segments.at(index), int(index),
                                               int(segments.size()));
    }
    static QStringList items(SegmentEditor& card) {
        QStringList texts;
        for (QAction* action : card.segmentMenu()->actions()) {
            // Separators become a dash and disabled actions gain " (off)", so one list comparison
            // checks which items exist, their order and whether they can be chosen.
            texts << (action->isSeparator() ? "—" : action->text() + (action->isEnabled() ? "" : " (off)"));
        }
        return texts;
    }
    static QString label(const SegmentEditor& card, const char* name) {
        // isVisibleTo() tells whether the label would show if the card did, so tests can read
        // labels without calling show(). A label that does not exist reads as "<hidden>" too.
        const auto* found = card.findChild<QLabel*>(QString::fromLatin1(name));
        return found && found->isVisibleTo(&card) ? found->text() : QStringLiteral("<hidden>");
    }

    // views has to be declared before platform: members are initialised in declaration order, and
    // platform is made from views.
    FakeViews views;
    ViewPlatform platform = views.platform();
};

TEST_F(SegmentEditorTest, MenuOffersMovesAndDeleteByPosition) {
    const auto store = storeOn(narration({"One.", "Two.", "Three."}));
    const QStringList all = {"New take", "Duplicate Segment", "Move Up", "Move Down", "—", "Delete Segment…"};
    // The first card lacks Move Up (all[2]) and the last lacks Move Down (all[3]), while the
    // middle card has the full list.
    EXPECT_EQ(items(*cardAt(*store, 0)), (QStringList{all[0], all[1], all[3], all[4], all[5]}));
    EXPECT_EQ(items(*cardAt(*store, 1)), all);
    EXPECT_EQ(items(*cardAt(*store, 2)), (QStringList{all[0], all[1], all[2], all[4], all[5]}));

    // A project's sole segment has no moves and no delete, and the separator goes with them.
    // Passing false to storeOn() is what turns "New take" off here.
    const auto single = storeOn(narration({"Only."}), false);
    EXPECT_EQ(items(*cardAt(*single, 0)), (QStringList{"New take (off)", "Duplicate Segment"}));
}

TEST_F(SegmentEditorTest, DeleteAsksFirstOnlyWhenTheSegmentHasTakes) {
    Workspace w = narration({"One.", "Two.", "Three."});
    auto& segments = w.projects.front().segments;
    segments[1].name = "Opening";
    segments[1].takes = {takeWithFile("a"), takeWithFile("b"), takeWithFile("c")};
    const auto store = storeOn(w);
    // Reads the store anew on each call, so the same lambda gives the order before and after a
    // delete.
    const auto ids = [&] {
        QList<QUuid> list;
        for (const Segment& s : store->project()->segments) list << s.id;
        return list;
    };

    auto withTakes = cardAt(*store, 1);
    // An answer is the index of the chosen button. Button 0 is "Delete Segment", so 1 declines and
    // the three segments stay, while the 0 queued further down confirms.
    views.dialogs->answers = {1};
    withTakes->segmentMenu()->actions().last()->trigger();
    settle();
    ASSERT_EQ(views.dialogs->asked.size(), 1u);
    EXPECT_EQ(views.dialogs->asked[0].message, "Delete segment “Opening” and move its 3 take(s) to Trash?");
    EXPECT_EQ(views.dialogs->asked[0].buttons.first(), "Delete Segment");
    EXPECT_EQ(ids().size(), 3);
    views.dialogs->answers = {0};
    withTakes->segmentMenu()->actions().last()->trigger();
    settle();
    EXPECT_EQ(ids(), (QList<QUuid>{segments[0].id, segments[2].id}));

    // This segment has no takes, so it goes within trigger() itself: the ids are read without
    // settle(), and the count of questions stays at the two asked before.
    cardAt(*store, 0)->segmentMenu()->actions().last()->trigger();
    EXPECT_EQ(ids(), QList<QUuid>{segments[2].id});
    EXPECT_EQ(views.dialogs->asked.size(), 2u);
}

TEST_F(SegmentEditorTest, DeleteSegmentInTheRealQuestionDeletesTheSegmentAndTrashesItsTakes) {
    Workspace w = narration({"One.", "Two."});
    auto& segments = w.projects.front().segments;
    segments[0].takes = {takeWithFile("a"), takeWithFile("b")};
    const auto store = storeOn(w);
    // The card gets the platform when it is made, so the real dialogs must replace the fake ones
    // before cardAt().
    platform.dialogs = Dialogs::host();
    auto card = cardAt(*store, 0);
    card->show();

    // The answer is set up before the delete is triggered, so that it is waiting when the question
    // opens. The returned object later tells whether the button was clicked.
    const auto answer = answerNextAlert(QStringLiteral("Delete Segment"));
    card->segmentMenu()->actions().last()->trigger();
    ASSERT_TRUE(waitUntil([&] { return store->project()->segments.size() == 1; }));
    EXPECT_TRUE(answer->clicked);
    // segments belongs to the local workspace w, not to the store, so the ids and paths of the
    // deleted segment can still be read here.
    EXPECT_EQ(store->project()->segments.front().id, segments[1].id);
    EXPECT_FALSE(QFile::exists(library().url(segments[0].takes[0].path)));
}

TEST_F(SegmentEditorTest, AJobDisablesGenerationAndDeleteAndMarksTheCard) {
    // The engine script sleeps for 30 seconds, which keeps the first job running while the labels
    // are checked and the second job waiting behind it.
    script("sleep 30");
    const auto store = storeOn(narration({"One.", "Two."}));
    auto first = cardAt(*store, 0);
    auto second = cardAt(*store, 1);
    // The order of these two calls decides the states below: the first segment's job starts and
    // the second segment's job is queued after it.
    store->generate(false);
    store->generateSegment(store->project()->segments.at(1).id);
    settle();
    ASSERT_TRUE(waitUntil([&] { return store->runningJob() != nullptr; }));
    settle();
    // The store's alert is added to the failure message, so a job that could not start shows its
    // reason.
    EXPECT_EQ(label(*first, "jobStatus"), "Generating…") << store->alert().value_or("").toStdString();
    EXPECT_EQ(label(*second, "jobStatus"), "Queued");
    EXPECT_EQ(label(*second, "status"), "<hidden>");
    EXPECT_FALSE(second->findChild<QPushButton*>("generate")->isEnabled());
    EXPECT_EQ(items(*second), (QStringList{"New take (off)", "Duplicate Segment", "Move Up", "—",
                                           "Delete Segment… (off)"}));
}

TEST_F(SegmentEditorTest, AReadOnlyStoreTakesTheTypingBackToTheStoredNameAndText) {
    writeWorkspace(narration({"Stored text."}));
    // A directory where the backup file belongs makes the store open read-only. It has to exist
    // before makeStore(), and the assertion below stops the test if the store is writable after
    // all.
    QDir().mkpath(backupFile());
    const auto store = makeStore();
    ASSERT_TRUE(store->readOnly());
    auto card = cardAt(*store, 0);
    card->show();
    QLineEdit* name = card->findChild<QLineEdit*>("name");
    // The typed letters do reach the widgets at first. After settle() both fields must show the
    // stored values again, or the card would display edits that are not kept.
    QTest::keyClicks(name, "X");
    QTest::keyClicks(card->scriptEditor(), "Y");
    settle();
    EXPECT_EQ(name->text(), "Part 1");
    EXPECT_EQ(card->scriptEditor()->toPlainText(), "Stored text.");
    EXPECT_EQ(store->project()->segments.front().text, "Stored text.");
}

TEST_F(SegmentEditorTest, PauseTagsGoToTheEndWithOneSpaceBefore) {
    struct Case {
        QString text;
        const char* button;
        QString expected;
    };
    // Empty text gets no leading space, and text that ends in a space gets no second one. A line
    // break does not count as that space, so "Hello\n" gains one. The tag brings its own trailing
    // space, which is why a second tag follows the first without a double gap.
    const Case cases[] = {
        {"", "pause1.0", "[pause 1.0s] "},
        {"Hello", "pause1.0", "Hello [pause 1.0s] "},
        {"Hello ", "pause1.0", "Hello [pause 1.0s] "},
        {"Hello\n", "pause2.0", "Hello\n [pause 2.0s] "},
        {"Hello [pause 1.0s] ", "pause0.5", "Hello [pause 1.0s] [pause 0.5s] "},
    };
    for (const Case& c : cases) {
        const auto store = storeOn(narration({c.text}));
        auto card = cardAt(*store, 0);
        card->findChild<QPushButton*>(c.button)->click();
        settle();
        EXPECT_EQ(store->project()->segments.front().text, c.expected);
        EXPECT_EQ(card->scriptEditor()->toPlainText(), c.expected);
    }
}

TEST_F(SegmentEditorTest, LimitsCutOnlyWhatIsInserted) {
    const QString burmese = "မြန်မာ";  // 3 characters
    const QString emoji = "👩‍👩‍👧";  // 1 character
    const auto store = storeOn(narration({""}));
    auto card = cardAt(*store, 0);
    // Returns a copy of the segment as it is at the time of the call, so each use sees the newest
    // stored state.
    const auto stored = [&] { return store->project()->segments.front(); };

    card->nameField()->setFocus();
    card->nameField()->selectAll();
    // The selected old name is replaced by 59 letters, which leaves room for one character of 60.
    // The emoji is several code units but one character, so it fits whole and the Burmese word
    // after it is cut.
    QTest::keyClicks(card->nameField(), QString(59, u'n'));
    QApplication::clipboard()->setText(emoji + burmese);
    card->nameField()->paste();
    EXPECT_EQ(stored().name, QString(59, u'n') + emoji);

    QString pasted;
    // Each round adds 1 + 3 + 1 = 5 characters, so the limit of 2,000 falls exactly after round
    // 400 and the kept text ends with an emoji.
    for (int i = 0; i < 500; ++i) pasted += "x" + burmese + emoji;  // 2,500 characters
    QApplication::clipboard()->setText(pasted);
    card->scriptEditor()->paste();
    settle();
    EXPECT_EQ(TextUtil::characterCount(stored().text), 2000);
    EXPECT_EQ(stored().text, TextUtil::characterPrefix(pasted, 2000));
    EXPECT_EQ(label(*card, "footer"), "2,000 / 2,000 characters · Studio voice · Balanced");

    // A pause tag may take the text past the limit; typing elsewhere keeps the tag.
    card->findChild<QPushButton*>("pause1.0")->click();
    settle();
    // The tag is 12 characters, with one space before and one after: 2,000 + 14 = 2,014.
    EXPECT_EQ(label(*card, "footer"), "2,014 / 2,000 characters · Studio voice · Balanced");
    QTextCursor start = card->scriptEditor()->textCursor();
    start.setPosition(0);
    card->scriptEditor()->setTextCursor(start);
    card->scriptEditor()->setFocus();
    // Delete removes the leading "x" and leaves 2,013 characters, starting with the Burmese word.
    // That is still above 2,000, so the "Z" is refused, yet the tag at the end must not be trimmed
    // to make room.
    QTest::keyClick(card->scriptEditor(), Qt::Key_Delete);
    QTest::keyClicks(card->scriptEditor(), "Z");  // no room: the limit is already passed
    EXPECT_TRUE(stored().text.endsWith(" [pause 1.0s] "));
    EXPECT_TRUE(stored().text.startsWith(burmese));
    EXPECT_EQ(TextUtil::characterCount(stored().text), 2013);

    // Text over the limit may be stored but not generated: the store raises an alert and queues
    // nothing.
    store->generate(false);
    EXPECT_TRUE(store->alert().has_value());
    EXPECT_EQ(store->pendingCount(), 0);
}

TEST_F(SegmentEditorTest, ChipsShowOnlyChangedTempoAndPitch) {
    struct Case {
        std::optional<double> speed, pitch;
        QString speedChip, pitchChip;
    };
    // A speed of 1 and a pitch of 0 change nothing and hide their chips, as does a value that is
    // not set. A shown pitch carries its sign and one decimal, so 3 reads "+3.0st".
    const Case cases[] = {{1.25, -2, "1.25×", "-2.0st"}, {1, 0, "<hidden>", "<hidden>"}, {{}, 3, "<hidden>", "+3.0st"}};
    for (const Case& c : cases) {
        Workspace w = narration({"One."});
        w.projects.front().segments.front().speed = c.speed;
        w.projects.front().segments.front().pitch = c.pitch;
        const auto store = storeOn(w);
        auto card = cardAt(*store, 0);
        const auto chip = [&](const char* name) {
            const auto* badge = card->findChild<CapsuleBadge*>(QString::fromLatin1(name));
            return badge->isHidden() ? QStringLiteral("<hidden>") : badge->text();
        };
        EXPECT_EQ(chip("speed"), c.speedChip);
        EXPECT_EQ(chip("pitch"), c.pitchChip);
    }
}

TEST_F(SegmentEditorTest, FooterWithoutAProjectReadsTheDefaults) {
    const auto store = storeOn(Workspace{});
    // The segment is handed to the card directly and is in no project, so the footer can take only
    // the text from it: "Hello" gives 5, and voice and style come from the defaults.
    SegmentEditor card(*store, views.platform(), Segment{.name = "Loose", .text = "Hello"}, 0, 1);
    EXPECT_EQ(label(card, "footer"), "5 / 2,000 characters · Studio voice · Balanced");
    EXPECT_EQ(card.scriptEditor()->accessibleName(), "Loose script");
}

TEST_F(SegmentEditorTest, EditorClickSelectsAnInactiveCard) {
    const auto store = storeOn(narration({"One.", "Two."}));
    auto second = cardAt(*store, 1);
    EXPECT_FALSE(second->findChild<QPushButton*>("select")->isHidden());
    // A text edit receives mouse events on its viewport, so the click is sent there. The store's
    // selection changes at once, while the card's select button hides after settle().
    QTest::mouseClick(second->scriptEditor()->viewport(), Qt::LeftButton);
    EXPECT_EQ(store->segment()->id, second->segmentID());
    settle();
    EXPECT_TRUE(second->findChild<QPushButton*>("select")->isHidden());
}

}  // namespace
