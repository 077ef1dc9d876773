/*
 * Draws the sheets once for each look in kLooks and checks that every image comes out at its
 * sheet's own size. A look supplies the colour scheme, the language and the suffix that keeps the
 * image names apart. Each pass goes through startIn, builds a sheet on the resulting store and
 * window, shows it and hands it to render.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include "sheet_fixture.h"
#include "store/sample_release.h"
#include "snapshot_looks.h"
#include "tone_file.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "ui/sheets/audiogram_sheet.h"
#include "ui/sheets/dictionary_sheet.h"
#include "ui/sheets/language_picker_sheet.h"
#include "ui/sheets/preset_voices_sheet.h"
#include "ui/kit/prominent_button.h"
#include "ui/sheets/search_field.h"
#include "ui/sheets/update_sheet.h"

namespace {

class SheetSnapshotTest : public SheetFixture {
protected:
    // The scheme is set through a static call and would otherwise carry over from the last look
    // into whatever test runs next in the process.
    ~SheetSnapshotTest() override { Theme::apply(ColorScheme::light); }

    // The workspace comes by value, so a test can fill in exports or a dictionary while the look
    // still decides the language.
    void startIn(const Look& look, Workspace workspace = {}) {
        Theme::apply(look.scheme);
        workspace.language = look.language;
        start(workspace);
    }
    // The QWidget parameter matters: UpdateSheet has a size() of its own that returns a label, and
    // through the base class this call gets the geometry instead.
    static void render(QWidget& sheet, const QString& name) {
        const QSize size = sheet.size();
        EXPECT_EQ(snapshot(sheet, size, name).size(), size);
    }
    void updateSheet(const Look& look, UpdateStatus status, const QString& name) {
        startIn(look);
        store->updater().setUpdateInfo(SampleRelease::info());
        store->updater().setStatus(std::move(status));
        auto* sheet = new UpdateSheet(*store, window.get());
        show(*sheet);
        render(*sheet, name + look.suffix);
        // The sheet is a child of the window, so replacing the window deletes it while its store
        // still exists, before the next call starts over.
        window = std::make_unique<QWidget>();
    }
};

TEST_F(SheetSnapshotTest, TheWaveformVideoSheetWhileRendering) {
    for (const Look& look : kLooks) {
        const QString audio = path("out/talk.wav");
        writeTone(audio, 4);
        Workspace workspace;
        workspace.exports = {ExportRecord{
            .name = QStringLiteral("မင်္ဂလာပါ · The lighthouse keeper's evening episode, told slowly, with a long name"),
            .format = QStringLiteral("WAV"),
            .path = audio}};
        startIn(look, workspace);
        auto* sheet = new AudiogramSheet(*store, store->workspace().exports.front(), [] {}, window.get());
        show(*sheet);
        QTest::mouseClick(sheet->generateButton(), Qt::LeftButton);
        // Waits for a partly filled bar, so the image shows a rendering under way and not its
        // first moment.
        ASSERT_TRUE(waitUntil([&] { return sheet->progressBar()->value() >= 250; }, 60000));
        render(*sheet, "sheet-audiogram-rendering" + look.suffix);
        // The rendering has to end before the window, and the sheet with it, is replaced.
        ASSERT_TRUE(waitUntil([&] { return !sheet->isRendering(); }, 60000));
        window = std::make_unique<QWidget>();
        settle();
    }
}

TEST_F(SheetSnapshotTest, TheLanguagePickerOpenAndSearchingTh) {
    for (const Look& look : kLooks) {
        startIn(look);
        // On the stack the sheet is destroyed at the end of each pass, which also takes it off its
        // parent's list of children, so the window does not delete it again.
        LanguagePickerSheet sheet(*store, window.get());
        show(sheet);
        render(sheet, "sheet-language" + look.suffix);
        sheet.search()->field()->setText(QStringLiteral("th"));
        render(sheet, "sheet-language-search" + look.suffix);
    }
}

TEST_F(SheetSnapshotTest, TheDictionaryWithADisabledAndALongRule) {
    for (const Look& look : kLooks) {
        std::vector<PronunciationRule> rules = PronunciationRule::defaultRules();
        // The indexes need at least three default rules; the long rule then goes in as the fourth.
        rules[1].isEnabled = false;
        rules[2].caseSensitive = true;
        rules.insert(rules.begin() + 3, PronunciationRule{
            .word = QStringLiteral("Supercalifragilistic brand name"),
            .replacement = QStringLiteral("စူပါကယ်လီဖရာဂျလစ်စတစ် အမှတ်တံဆိပ် အမည်ရှည်"),
            .matchWholeWord = false});
        Workspace workspace;
        workspace.dictionary = rules;
        startIn(look, workspace);
        DictionarySheet sheet(*store, window.get());
        show(sheet);
        sheet.wordField()->setText(QStringLiteral("ElevenLabs"));
        render(sheet, "sheet-dictionary" + look.suffix);
    }
}

TEST_F(SheetSnapshotTest, ThePresetCatalogue) {
    for (const Look& look : kLooks) {
        startIn(look);
        PresetVoicesSheet sheet(*store, window.get());
        show(sheet);
        render(sheet, "sheet-presets" + look.suffix);
    }
}

TEST_F(SheetSnapshotTest, TheUpdateSheetInItsStatuses) {
    for (const Look& look : kLooks) {
        // The figures agree with each other: 1422131200 of 3113851289 bytes is about 0.4567.
        updateSheet(look, {UpdateStatus::Downloading{.progress = 0.4567, .bytesWritten = 1422131200,
                                                     .totalBytes = 3113851289, .speedMBps = 12.46}},
                    "sheet-update-downloading");
        updateSheet(look, {UpdateStatus::Downloaded{path("update.tar.gz"), SampleRelease::info()}},
                    "sheet-update-ready");
        updateSheet(look, {UpdateStatus::Failed{"The downloaded update did not match the published checksum, so it "
                                                "was deleted. Please try again."}},
                    "sheet-update-failed");
    }
}

}  // namespace
