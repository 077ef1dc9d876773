/*
 * Takes the voice wizard through its stages, numbered 0 to 2: an opening page, the reference and
 * the details. A reference comes from an imported file or from the recorder, becomes the wizard's
 * source and is repeated on the details stage; Save then passes it to the store, which either ends
 * the wizard or leaves a sentence for its error line. Microphone, recording clock and audio output
 * are fakes, so time moves only when a test advances it. After a close wizard() is null, so tests
 * fetch it anew instead of keeping it. The duration badge is tested by itself at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "audio/audio_player.h"
#include "l10n/language.h"
#include "model/calibration_scripts.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/fitting_scroll_area.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/symbol_view.h"
#include "ui/sheets/calibration_chip.h"
#include "ui/sheets/duration_badge.h"
#include "ui/sheets/error_line.h"
#include "wizard_fixture.h"

namespace {

using namespace std::chrono_literals;

class VoiceWizardTest : public WizardFixture {
protected:
    // Starts the store for every test, so the tests only call open(); the read-only class below
    // overrides this to start it differently.
    void SetUp() override { start(); }

    QString headline() const { return wizard()->referenceStage()->headline()->text(); }
    // An empty result means that the line is hidden, whatever text it still holds. isVisibleTo()
    // asks only about hiding within the wizard, not whether the window is on screen.
    QString errorText() const {
        ErrorLine* line = wizard()->errorLine();
        return line->isVisibleTo(wizard()) ? line->text() : QString();
    }
    void escape() const {
        QTest::keyClick(wizard(), Qt::Key_Escape);
        settle();
    }
    // A failed assertion leaves only this helper; the calling test carries on after it.
    void record() const {
        click(wizard()->referenceStage()->recordButton());
        ASSERT_TRUE(wizard()->recorder().recording());
    }
    // Moves the recorder's fake clock, so a 30-second recording takes no real time.
    void advance(std::chrono::milliseconds time) const {
        fakes.recorderClock->advance(time);
        settle();
    }
};

TEST_F(VoiceWizardTest, ContinueWithoutASourceErrsUntilAReferenceIsImported) {
    open();
    EXPECT_EQ(wizard()->width(), 620);
    EXPECT_TRUE(wizard()->backButton()->isHidden());
    click(wizard()->continueButton());
    ASSERT_EQ(wizard()->stage(), 1);

    // Continue is enabled without a source and explains what is lacking, instead of being greyed
    // out.
    click(wizard()->continueButton());
    EXPECT_EQ(wizard()->stage(), 1);
    EXPECT_EQ(errorText(), "Choose or record an audio reference first.");
    EXPECT_EQ(headline(), "Record or import your reference");

    const QString file = recording("Interview take.wav", 12);
    importReference(file);
    const FilePanelRequest& request = views.filePanels->requests.back();
    EXPECT_EQ(request.mode, FilePanelRequest::Mode::openFile);
    EXPECT_EQ(request.message, "Select a clean recording with one speaker. 10–25 seconds is optimal.");
    EXPECT_EQ(request.nameFilters, QStringList{"Audio (*.wav *.mp3 *.m4a *.aiff *.aif *.flac *.caf)"});
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(headline(), "Reference selected");
    EXPECT_EQ(wizard()->referenceStage()->fileName()->text(), "Interview take.wav");
    EXPECT_EQ(wizard()->referenceStage()->badge()->text(), "12.0s · Optimal cloning duration");
    EXPECT_TRUE(wizard()->referenceStage()->previewButton()->isVisibleTo(wizard()));

    click(wizard()->continueButton());
    EXPECT_EQ(wizard()->stage(), 2);
    EXPECT_EQ(wizard()->detailsStage()->referenceName()->text(), "Interview take.wav");
    EXPECT_EQ(wizard()->detailsStage()->badge()->text(), "12.0s · Optimal cloning duration");
}

TEST_F(VoiceWizardTest, ACancelledPanelChangesNothing) {
    open();
    click(wizard()->continueButton());
    click(wizard()->referenceStage()->importButton());
    // A cancel changes nothing that could be waited for, so the event loop runs for a fixed time
    // in which a wrong reaction would show up.
    runEventLoop(20);
    EXPECT_EQ(views.filePanels->requests.size(), 1u);
    EXPECT_FALSE(wizard()->source());
    EXPECT_EQ(headline(), "Record or import your reference");
}

TEST_F(VoiceWizardTest, SaveNeedsConsentAndANameThenStoresTheProfileAndShowsTheStudio) {
    // Starts on another page, so that the switch to the studio after saving can be seen.
    store->setPage(AppPage::voices);
    open();
    click(wizard()->continueButton());
    importReference(recording("ann.wav", 12));
    click(wizard()->continueButton());
    WizardDetailsStage& details = *wizard()->detailsStage();
    EXPECT_EQ(details.name(), "My narration voice");
    EXPECT_EQ(details.transcript(), CalibrationScripts::englishScript);
    EXPECT_FALSE(wizard()->saveButton()->isEnabled());
    details.permissionBox()->setChecked(true);
    EXPECT_TRUE(wizard()->saveButton()->isEnabled());
    // A name of nothing but white space counts as missing, even with consent given.
    details.nameField()->setText(" \n  ");
    EXPECT_FALSE(wizard()->saveButton()->isEnabled());
    details.nameField()->setText("  Ann  ");
    details.transcriptEditor()->setPlainText("Hello from Ann.");

    click(wizard()->saveButton());
    // Saving runs on after the click; the cleared flag marks its success, and settling then lets
    // the sheet itself go.
    ASSERT_TRUE(waitUntil([&] { return !store->voiceWizardVisible(); }));
    settle();
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_FALSE(store->alert());
    ASSERT_EQ(store->workspace().voices.size(), 1u);
    const VoiceProfile& voice = store->workspace().voices.front();
    // Only the check for a blank name ignores spaces: the name is stored exactly as typed.
    EXPECT_EQ(voice.name, "  Ann  ");
    EXPECT_EQ(voice.transcript, "Hello from Ann.");
    // The profile's reference is resolved against the library, and the file must exist there, so
    // the voice does not depend on where the recording was imported from.
    EXPECT_TRUE(QFileInfo(library().url(voice.reference)).isFile());
    // The new voice is also chosen for the current project.
    EXPECT_EQ(store->project()->voiceID, voice.id);
    EXPECT_EQ(storedWorkspace().voices, store->workspace().voices);
}

// The one failure pattern of the sheets: the store's sentence moves into the line, the alert is cleared and every
// input stays as it was.
TEST_F(VoiceWizardTest, SaveOfAnUnreadableReferenceShowsTheStoresSentenceAndKeepsTheInputs) {
    std::vector<QString> alerts;
    // The wizard clears the alert as soon as it has taken the sentence, so the text has to be
    // caught as it is set. Clearing emits the signal as well, which the check for a value filters
    // out.
    QObject::connect(store.get(), &StudioStore::alertChanged, [&] {
        if (store->alert()) alerts.push_back(*store->alert());
    });
    const QString notAudio = unreadableFile();
    open();
    reachDetails(notAudio);
    // No duration can be read from this file, so there is nothing to grade.
    EXPECT_FALSE(wizard()->detailsStage()->badge()->isVisibleTo(wizard()));
    wizard()->detailsStage()->nameField()->setText("Ann");
    wizard()->detailsStage()->transcriptEditor()->setPlainText("Edited words.");

    click(wizard()->saveButton());
    // A failed save keeps the wizard open, so the test waits for the import to end and not for the
    // visibility flag.
    ASSERT_TRUE(waitUntil([&] { return !store->importing(); }));
    settle();
    ASSERT_NE(wizard(), nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(errorText(), alerts.front());
    EXPECT_TRUE(wizard()->errorLine()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(store->alert());
    EXPECT_TRUE(store->voiceWizardVisible());
    EXPECT_EQ(wizard()->stage(), 2);
    EXPECT_EQ(wizard()->detailsStage()->name(), "Ann");
    EXPECT_EQ(wizard()->detailsStage()->transcript(), "Edited words.");
    EXPECT_TRUE(wizard()->detailsStage()->permission());
    EXPECT_TRUE(store->workspace().voices.empty());
}

// A save that ends after the sheet went (the window rebuilt, say) touches nothing of it, and its sentence stays for
// the window's alert.
TEST_F(VoiceWizardTest, ASaveEndingAfterTheSheetWentLeavesTheAlertForTheWindow) {
    const QString notAudio = unreadableFile();
    open();
    reachDetails(notAudio);
    wizard()->saveButton()->click();
    ASSERT_TRUE(store->importing());
    // Deletes the widget directly, since an ordinary close is refused while an import runs.
    delete wizard();
    ASSERT_TRUE(waitUntil([&] { return !store->importing(); }));
    settle();
    EXPECT_TRUE(store->alert());
}

TEST_F(VoiceWizardTest, WhileImportingTheSheetRefusesEveryWayOut) {
    open();
    reachDetails(recording("ann.wav", 12));
    click(wizard()->saveButton());
    ASSERT_TRUE(store->importing());
    EXPECT_FALSE(wizard()->backButton()->isEnabled());
    EXPECT_FALSE(wizard()->saveButton()->isEnabled());
    escape();
    closeFromHeader();
    EXPECT_TRUE(store->voiceWizardVisible());
    ASSERT_NE(wizard(), nullptr);
    EXPECT_TRUE(wizard()->isVisible());
    // The import still finishes and closes the sheet itself, so the refused attempts have not
    // disturbed it.
    ASSERT_TRUE(waitUntil([&] { return !store->voiceWizardVisible(); }));
}

TEST_F(VoiceWizardTest, ReturnInTheNameFieldDoesNothing) {
    open();
    // reachDetails leaves consent given and a name in place, so Save is enabled and Return would
    // have something to trigger.
    reachDetails(recording("ann.wav", 12));
    QTest::keyClick(wizard()->detailsStage()->nameField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(store->importing());
    EXPECT_TRUE(store->voiceWizardVisible());
    EXPECT_EQ(wizard()->stage(), 2);
}

TEST_F(VoiceWizardTest, TheThirtySecondLimitEndsTheRecordingAndMakesItTheReference) {
    open();
    click(wizard()->continueButton());
    record();
    {
        WizardReferenceStage& stage = *wizard()->referenceStage();
        EXPECT_EQ(headline(), "Recording · 0s / 30s");
        EXPECT_EQ(stage.recordButton()->text(), "Stop recording");
        EXPECT_EQ(stage.icon()->symbol(), "waveform.circle.fill");
        EXPECT_FALSE(stage.importButton()->isEnabled());
        EXPECT_FALSE(stage.previewButton()->isVisibleTo(wizard()));
        EXPECT_FALSE(wizard()->continueButton()->isEnabled());
    }
    advance(7s);
    EXPECT_EQ(headline(), "Recording · 7s / 30s");
    // Escape is ignored during a recording, while the header's close button stops the recording
    // and closes, as a later test shows.
    escape();
    EXPECT_TRUE(store->voiceWizardVisible());

    // Back is allowed and the recording goes on behind the first stage, but Continue stays
    // disabled until it ends.
    click(wizard()->backButton());
    EXPECT_EQ(wizard()->stage(), 0);
    EXPECT_TRUE(wizard()->recorder().recording());
    EXPECT_FALSE(wizard()->continueButton()->isEnabled());

    // 7 + 23 seconds reach the limit of 30 exactly, and the recorder stops without a click.
    advance(23s);
    EXPECT_FALSE(wizard()->recorder().recording());
    ASSERT_EQ(fakes.microphone->paths.size(), 1u);
    const QString file = fakes.microphone->paths.front();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(library().url("Recordings")).absoluteFilePath());
    EXPECT_EQ(wizard()->source(), file);
    // Exactly 30 seconds still counts as optimal; the note about using the first 30 starts above
    // that.
    EXPECT_EQ(wizard()->referenceStage()->badge()->text(), "30.0s · Optimal cloning duration");
    EXPECT_TRUE(wizard()->continueButton()->isEnabled());
}

TEST_F(VoiceWizardTest, StopMakesTheRecordingTheReferenceAndKeepsTheEarlierError) {
    open();
    click(wizard()->continueButton());
    // The first Continue leads to the reference stage; this one has no source yet and puts up the
    // error.
    click(wizard()->continueButton());
    record();
    advance(4s);
    click(wizard()->referenceStage()->recordButton());
    EXPECT_FALSE(wizard()->recorder().recording());
    EXPECT_EQ(wizard()->source(), fakes.microphone->paths.front());
    EXPECT_EQ(wizard()->referenceStage()->badge()->text(), "4.0s · Usable (10–25s gives best quality)");
    EXPECT_EQ(headline(), "Reference selected");
    // Finishing a recording leaves the earlier message in place, whereas importing a file clears
    // it.
    EXPECT_EQ(errorText(), "Choose or record an audio reference first.");
}

class ReadOnlyVoiceWizardTest : public VoiceWizardTest {
protected:
    // The second argument opens the library read-only.
    void SetUp() override { start(QStringLiteral("en"), true); }
};

// The store refuses a voice in read-only mode, and the library may not be written: Record says so before the
// microphone starts, and an imported reference still works.
TEST_F(ReadOnlyVoiceWizardTest, RecordIsRefusedBeforeAnythingIsWritten) {
    open();
    click(wizard()->continueButton());
    click(wizard()->referenceStage()->recordButton());
    EXPECT_FALSE(wizard()->recorder().recording());
    EXPECT_TRUE(fakes.microphone->paths.empty());
    // Hidden entries are listed too, so a temporary file would be noticed. A folder that was never
    // created gives the same empty list.
    EXPECT_EQ(QDir(library().url("Recordings")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
    EXPECT_EQ(errorText(), "The library is open read-only: recordings and voices cannot be saved.");

    importReference(recording("Interview take.wav", 12));
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(headline(), "Reference selected");
}

TEST_F(VoiceWizardTest, ClosingDuringARecordingStopsItKeepsTheFileAndTheNextWizardStartsAfresh) {
    open();
    click(wizard()->continueButton());
    record();
    advance(5s);
    // The recorder belongs to the wizard, and a QPointer turns null when its object is destroyed,
    // so this shows that the recorder went with the sheet.
    QPointer<VoiceRecorder> recorder = &wizard()->recorder();
    closeFromHeader();
    EXPECT_FALSE(store->voiceWizardVisible());
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_TRUE(recorder.isNull());
    // A timer left on the shared fake clock would go on calling a recorder that no longer exists.
    EXPECT_EQ(fakes.recorderClock->activeTimers(), 0u);
    ASSERT_EQ(fakes.microphone->paths.size(), 1u);
    EXPECT_TRUE(QFileInfo(fakes.microphone->paths.front()).isFile());

    open();
    EXPECT_EQ(wizard()->stage(), 0);
    // The interrupted recording stays on disk but is not offered as the next wizard's reference.
    EXPECT_FALSE(wizard()->source());
}

TEST_F(VoiceWizardTest, ARefusedMicrophonesMessageStaysWhileImportWorks) {
    fakes.microphone->granted = false;
    open();
    click(wizard()->continueButton());
    click(wizard()->referenceStage()->recordButton());
    EXPECT_FALSE(wizard()->recorder().recording());
    EXPECT_EQ(errorText(), VoiceRecorder::accessRefusedMessage);
    click(wizard()->continueButton());
    EXPECT_EQ(errorText(), "Choose or record an audio reference first.");

    importReference(recording("ann.wav", 12));
    // Two messages compete for the line. The wizard's own, about choosing a reference, comes first
    // and is cleared by the import; the recorder's refusal was only covered by it and shows again,
    // without blocking Continue.
    EXPECT_EQ(errorText(), VoiceRecorder::accessRefusedMessage);
    EXPECT_EQ(headline(), "Reference selected");
    click(wizard()->continueButton());
    EXPECT_EQ(wizard()->stage(), 2);
    EXPECT_EQ(errorText(), VoiceRecorder::accessRefusedMessage);
}

TEST_F(VoiceWizardTest, PreviewPlaysOnTheWizardsOwnPlayerAndContinueStopsIt) {
    open();
    click(wizard()->continueButton());
    const QString file = recording("ann.wav", 12);
    importReference(file);
    click(wizard()->referenceStage()->previewButton());
    EXPECT_TRUE(wizard()->preview().isPlaying());
    EXPECT_FALSE(store->player().isPlaying());
    click(wizard()->continueButton());
    EXPECT_FALSE(wizard()->preview().isPlaying());

    click(wizard()->backButton());
    // The file goes after it was accepted, so the failure appears at playback; the source is kept
    // even so.
    ASSERT_TRUE(QFile::remove(file));
    click(wizard()->referenceStage()->previewButton());
    EXPECT_EQ(errorText(), "The audio file could not be read.");
    EXPECT_EQ(wizard()->source(), file);
}

TEST_F(VoiceWizardTest, EscapeWhileIdleClearsTheFlagAndStopsThePreview) {
    open();
    click(wizard()->continueButton());
    importReference(recording("ann.wav", 12));
    click(wizard()->referenceStage()->previewButton());
    // Counted after playback has begun, so that only a later stop can raise it. The wizard and its
    // player are gone by the time of the check, which leaves the fake to ask.
    const int stops = fakes.audio->stops;
    escape();
    EXPECT_FALSE(store->voiceWizardVisible());
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_GT(fakes.audio->stops, stops);
}

TEST_F(VoiceWizardTest, ChipsTheMenuAndAutoFillReplaceTheTranscript) {
    open();
    click(wizard()->continueButton());
    importReference(recording("ann.wav", 12));
    click(wizard()->continueButton());
    // The details stage lives as long as the wizard, so this reference stays good while the
    // reference stage is in front.
    WizardDetailsStage& details = *wizard()->detailsStage();
    details.transcriptEditor()->setPlainText("My own words.");
    click(wizard()->backButton());

    WizardReferenceStage& stage = *wizard()->referenceStage();
    ASSERT_EQ(stage.chips().size(), 10u);
    CalibrationChip* thai = stage.chips()[2];
    EXPECT_EQ(thai->code(), "th");
    click(thai);
    EXPECT_EQ(wizard()->calibrationLanguage(), "th");
    EXPECT_EQ(details.transcript(), CalibrationScripts::script("th"));
    EXPECT_EQ(stage.script()->text(), CalibrationScripts::script("th"));
    EXPECT_TRUE(thai->selected());
    EXPECT_FALSE(stage.chips()[1]->selected());

    MenuPicker& menu = *stage.languageMenu();
    EXPECT_EQ(menu.count(), 39);
    const auto& languages = L10n::allLanguages();
    // The menu is expected to list the languages in this order, so a position here is also a menu
    // index. If the code were not found, the position would equal the list's size, and the
    // assertion below stops the test before it is used.
    const int lao = int(std::find_if(languages.begin(), languages.end(),
                                     [](const L10n::Language& l) { return l.code == "lo"; }) -
                        languages.begin());
    ASSERT_LT(lao, 39);
    emit menu.activated(lao);
    settle();
    EXPECT_EQ(wizard()->calibrationLanguage(), "lo");
    // Lao gets the English script, yet the chosen language remains "lo".
    EXPECT_EQ(details.transcript(), CalibrationScripts::englishScript);
    EXPECT_EQ(menu.selectedIndex(), lao);

    details.transcriptEditor()->setPlainText("");
    // The button is looked up by its object name, so renaming it there makes this lookup return
    // null.
    click(wizard()->referenceStage()->findChild<QPushButton*>("autoFillScript"));
    EXPECT_EQ(details.transcript(), CalibrationScripts::englishScript);
}

TEST_F(VoiceWizardTest, AStageTallerThanTheWindowScrollsWithTheButtonsInReach) {
    open();
    click(wizard()->continueButton());
    QScrollBar* bar = wizard()->stages()->verticalScrollBar();
    // Tall enough for the whole stage: a scroll bar maximum of 0 means there is nothing to scroll,
    // which makes this the natural height to compare with.
    window->resize(1000, 1400);
    settle();
    const int natural = wizard()->height();
    EXPECT_EQ(bar->maximum(), 0);

    window->resize(1000, 560);
    settle();
    EXPECT_LE(wizard()->height(), 560);
    EXPECT_LT(wizard()->height(), natural);
    EXPECT_GT(bar->maximum(), 0);
    // The button's lower corner in the wizard's coordinates: it must stay inside the shrunken
    // sheet, so only the stage scrolls and not the footer.
    const QPoint end = wizard()->continueButton()->mapTo(wizard(), wizard()->continueButton()->rect().bottomRight());
    EXPECT_LE(end.y(), wizard()->height());
}

TEST_F(VoiceWizardTest, TheTranscriptBoxShowsWholeLinesOfItsScript) {
    open();
    click(wizard()->continueButton());
    importReference(recording("ann.wav", 12));
    click(wizard()->continueButton());
    WizardDetailsStage& details = *wizard()->detailsStage();
    // Three writing systems, since their fonts can differ in line height and the box has to adapt
    // to each.
    for (const char* code : {"en", "my", "ja"}) {
        details.setTranscript(CalibrationScripts::script(QString::fromLatin1(code)));
        settle();
        QPlainTextEdit& editor = *details.transcriptEditor();
        const QTextLayout* layout = editor.document()->firstBlock().layout();
        ASSERT_GT(layout->lineCount(), 0) << code;
        // The document keeps its margin above and below the text, so both are taken off before
        // dividing by the line height. With lines of 20, a room of 60 gives 3 and passes; 50 gives
        // 2.5, half a line from a whole number, and fails.
        const qreal room = editor.viewport()->height() - 2 * editor.document()->documentMargin();
        const qreal lines = room / layout->lineAt(0).height();
        EXPECT_GE(lines, 1.95) << code;
        EXPECT_NEAR(lines, std::round(lines), 0.1) << code << " shows part of a line";
    }
}

TEST(DurationBadgeTest, GradesTheUnroundedValue) {
    // Widgets need an application object, and this test has no fixture to provide one.
    UiApplication app;
    // The text is rounded to one decimal but the grade uses the raw value: 2.96 reads 3.0s and is
    // still too short, and 30.04 reads 30.0s but is over the limit. The bounds 3, 10 and 30
    // themselves belong to the better grade. NaN fails every comparison and so ends up in the last
    // grade.
    const struct {
        double seconds;
        QString text;
        QString symbol;
    } cases[] = {
        {2.96, "3.0s · Too short (< 3s)", "exclamationmark.circle.fill"},
        {3.0, "3.0s · Usable (10–25s gives best quality)", "info.circle"},
        {9.99, "10.0s · Usable (10–25s gives best quality)", "info.circle"},
        {10.0, "10.0s · Optimal cloning duration", "checkmark.circle.fill"},
        {30.0, "30.0s · Optimal cloning duration", "checkmark.circle.fill"},
        {30.04, "30.0s · First 30s will be used", "scissors"},
        {std::nan(""), "nans · First 30s will be used", "scissors"},
    };
    for (const auto& c : cases) {
        DurationBadge badge;
        badge.setSeconds(c.seconds);
        EXPECT_EQ(badge.text(), c.text) << c.seconds;
        EXPECT_EQ(badge.symbol(), c.symbol) << c.seconds;
    }
}

}  // namespace
