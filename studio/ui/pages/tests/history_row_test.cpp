/*
 * Checks single rows of the history page: what they show for a take and what their buttons and
 * menu do to it. A test builds takes, calls open() with a workspace holding them and then show(),
 * which puts the page on that store. Rows are found by script text and menu items by their label,
 * so both must match exactly. Results are read from the store, the clipboard and the fakes that
 * stand in for the system's services and file panels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextDocument>

#include "model/history_entry.h"
#include "page_store_fixture.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/take_export.h"
#include "ui/pages/history_row.h"
#include "ui/pages/history_screen.h"
#include "ui/sheets/clamped_label.h"

namespace {

class HistoryRowTest : public PageStoreFixture {
protected:
    // Call it after open(), since the page is built on *store.
    void show() { page = shown(std::make_unique<HistoryScreen>(*store, views.platform())); }

    // Returns the first match, so a test that uses it gives its takes different texts. Null means
    // no such row.
    HistoryRow* row(const QString& text) const {
        for (HistoryRow* candidate : page->rows()) {
            if (candidate->entry().take.text == text) return candidate;
        }
        return nullptr;
    }

    // The text includes the ellipsis of items such as "Move to Trash…"; without it the result is
    // null.
    static QAction* item(HistoryRow* row, const QString& text) {
        for (QAction* action : row->actionsMenu()->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }

    // Looks through nested labels too, and passes over those that exist but are hidden within the
    // widget.
    static bool shows(QWidget* widget, const QString& text) {
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(widget)) return true;
        }
        return false;
    }

    std::unique_ptr<HistoryScreen> page;
};

// A path the library refuses names no file: such a take is as missing as one whose file is gone.
TEST_F(HistoryRowTest, AMissingFileDisablesWhatNeedsTheFile) {
    AudioTake present = takeWithFile(QStringLiteral("present"), *fakes.now);
    AudioTake gone{.path = QStringLiteral("Jobs/gone/take.wav"), .text = QStringLiteral("gone")};
    // This path names the very file that "present" has, so the file does exist; it is the absolute
    // form that is refused. The next one is refused for stepping out of the library with "..",
    // even though it names the library again.
    AudioTake absolute{.path = library().url(present.path), .text = QStringLiteral("absolute")};
    AudioTake climbing{.path = QStringLiteral("../Library/") + present.path, .text = QStringLiteral("climbing")};
    open(workspaceWith({present, gone, absolute, climbing}));
    show();
    // The two lists split the menu by whether an action reads the audio. Opening, copying the text
    // and trashing work from the entry alone and must stay enabled for a missing file.
    const QStringList needFile{QStringLiteral("Export as WAV…"), QStringLiteral("Export as MP3…"),
                               QStringLiteral("Show in File Manager")};
    const QStringList always{QStringLiteral("Open in Studio"), QStringLiteral("Copy script text"),
                             QStringLiteral("Move to Trash…")};
    for (const auto& [text, exists] : {std::pair(QStringLiteral("present"), true), std::pair(QStringLiteral("gone"), false),
                                       std::pair(QStringLiteral("absolute"), false),
                                       std::pair(QStringLiteral("climbing"), false)}) {
        HistoryRow* candidate = row(text);
        ASSERT_NE(candidate, nullptr) << text.toStdString();
        EXPECT_EQ(candidate->playButton()->isEnabled(), exists) << text.toStdString();
        EXPECT_EQ(shows(candidate, QStringLiteral("File missing")), !exists) << text.toStdString();
        for (const QString& name : needFile) EXPECT_EQ(item(candidate, name)->isEnabled(), exists) << name.toStdString();
        for (const QString& name : always) EXPECT_TRUE(item(candidate, name)->isEnabled()) << name.toStdString();
    }
    // Missing files are told in the row and must not raise an alert as well.
    EXPECT_TRUE(store->alert() == std::nullopt);
}

TEST_F(HistoryRowTest, OnlyTheSelectedTakeIsInUseAndOnlyATimedTakeSaysHowLongItTook) {
    AudioTake older = takeWithFile(QStringLiteral("older"), fakes.now->addSecs(-60));
    AudioTake timed = takeWithFile(QStringLiteral("timed"), *fakes.now);
    // 75 seconds are one minute and 15 over, hence "made in 1 min 15 s" below. The older take gets
    // no time.
    timed.generationSeconds = 75;
    Workspace workspace = workspaceWith({older, timed});
    // Selects the older take, so a row that simply marked the newest as in use would fail.
    workspace.projects.front().segments.front().selectedTakeID = older.id;
    open(workspace);
    show();
    const auto inUse = [this](const QString& text) {
        HistoryRow* shown = row(text);
        return shown->findChild<QWidget*>(QStringLiteral("inUse"))->isVisibleTo(shown);
    };
    EXPECT_TRUE(inUse(QStringLiteral("older")));
    EXPECT_FALSE(inUse(QStringLiteral("timed")));
    EXPECT_TRUE(shows(row(QStringLiteral("timed")), QStringLiteral("made in 1 min 15 s")));
    // Goes through hidden labels too: an untimed take must not even hold such a text.
    for (QLabel* label : row(QStringLiteral("older"))->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("made in")));
    }
}

TEST_F(HistoryRowTest, MarkupInTheDataIsShownAsTyped) {
    Workspace workspace = workspaceWith({takeWithFile(QStringLiteral("<i>script</i>"), *fakes.now)});
    workspace.projects.front().segments.front().name = QStringLiteral("<b>x</b>");
    open(workspace);
    show();
    HistoryRow* only = page->rows().front();
    bool segmentShown = false;
    // A row may hold several elided labels, so one match among them is enough.
    for (ElidedLabel* label : only->findChildren<ElidedLabel*>()) segmentShown |= label->text() == "<b>x</b>";
    EXPECT_TRUE(segmentShown);
    // The script is checked by the lines it displays, where interpreted markup would have lost its
    // tags.
    EXPECT_EQ(only->findChild<ClampedLabel*>("script")->shownLines(), QStringList{"<i>script</i>"});
}

TEST_F(HistoryRowTest, ALongScriptEndsItsSecondLineInAnEllipsisWithTheWholeTextInItsTooltip) {
    // The sentence is 64 characters with its final space, so six of them make 384, far more than
    // two lines hold.
    const QString text = QStringLiteral("The keeper climbed the stairs once more and lit the lamp again. ").repeated(6);
    open(workspaceWith({takeWithFile(text, *fakes.now)}));
    show();
    ClampedLabel* script = page->rows().front()->findChild<ClampedLabel*>("script");
    const QStringList lines = script->shownLines();
    // Fatal, because the next check reads the last line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(u'…'));
    // Sends the tooltip event by hand, as no pointer rests on the label, and before toolTip() is
    // read.
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), script->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(script, &hover);
    QTextDocument tip;
    // The tooltip is parsed as HTML and turned back into plain text, so escaping in it does not
    // count as a difference.
    tip.setHtml(script->toolTip());
    EXPECT_EQ(tip.toPlainText(), text);
}

TEST_F(HistoryRowTest, StarCopyAndRevealActOnTheTake) {
    AudioTake take = takeWithFile(QStringLiteral("Copy me"), *fakes.now);
    open(workspaceWith({take}));
    show();
    EXPECT_EQ(page->rows().front()->starButton()->accessibleName(), QStringLiteral("Star this take"));
    QTest::mouseClick(page->rows().front()->starButton(), Qt::LeftButton);
    // Starring changes the workspace, which may replace the row. That is why the row is fetched
    // again from the page for each step.
    settle();
    EXPECT_EQ(store->historyEntries().front().take.favorite, true);
    EXPECT_EQ(page->rows().front()->starButton()->accessibleName(), QStringLiteral("Remove star"));

    // A known text beforehand shows that the copy really replaced the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    item(page->rows().front(), QStringLiteral("Copy script text"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Copy me"));
    item(page->rows().front(), QStringLiteral("Show in File Manager"))->trigger();
    // The take stores a path relative to the library, while the file manager must get the full
    // one.
    EXPECT_EQ(fakes.services->revealed, std::vector<QString>{library().url(take.path)});
}

TEST_F(HistoryRowTest, SuggestedExportNamesHoldNoSlashOrColon) {
    // Puts a slash and a colon in the name and adds a date and time, which usually bring their
    // own. "Part/One: intro" at 14:05 on 7 March 2025 becomes "Part-One- intro 3-7-25 2.05": a
    // dash for each in the name, dashes in the date and a dot in the time. The compared start ends
    // before AM or PM.
    HistoryEntry entry{.take = {.created = QDateTime(QDate(2025, 3, 7), QTime(14, 5))},
                       .segmentName = QStringLiteral("Part/One: intro")};
    for (const QString& format : {QStringLiteral("WAV"), QStringLiteral("MP3")}) {
        const QString name = TakeExport::suggestedName(entry, format);
        EXPECT_FALSE(name.contains(u'/') || name.contains(u':')) << name.toStdString();
        EXPECT_TRUE(name.endsWith(u'.' + format.toLower())) << name.toStdString();
        EXPECT_TRUE(name.startsWith(QStringLiteral("Part-One- intro 3-7-25 2.05"))) << name.toStdString();
    }
}

TEST_F(HistoryRowTest, ExportAsMp3WritesTheFileAndARecord) {
    open(workspaceWith({takeWithFile(QStringLiteral("Export me"), *fakes.now)}));
    show();
    const QString destination = path(QStringLiteral("chosen.mp3"));
    // The first answer is a cancelled panel, the second a chosen file; each export uses up one.
    views.filePanels->answers = {std::nullopt, destination};
    item(page->rows().front(), QStringLiteral("Export as MP3…"))->trigger();
    settle();
    // Cancelling must leave no record, though the panel was asked once.
    EXPECT_TRUE(store->workspace().exports.empty());
    ASSERT_EQ(views.filePanels->requests.size(), 1u);

    item(page->rows().front(), QStringLiteral("Export as MP3…"))->trigger();
    // The export finishes later, so the test waits for its record before looking at the file and
    // the notice.
    ASSERT_TRUE(waitUntil([this] { return !store->workspace().exports.empty(); }));
    const FilePanelRequest& request = views.filePanels->requests.back();
    EXPECT_EQ(request.mode, FilePanelRequest::Mode::saveFile);
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("mp3"));
    EXPECT_EQ(request.nameFilters, QStringList{QStringLiteral("MP3 audio (*.mp3)")});
    // The suggested name begins with the segment's name; the date after it is covered by the test
    // above.
    EXPECT_TRUE(request.selectedFile.startsWith(QStringLiteral("Part 1 ")));
    EXPECT_TRUE(QFileInfo(destination).size() > 0);
    EXPECT_EQ(store->workspace().exports.front().format, QStringLiteral("MP3"));
    EXPECT_EQ(store->notice(), QStringLiteral("Exported “Part 1” as MP3 with subtitles."));
}

}  // namespace
