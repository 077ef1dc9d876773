/*
 * Drives the audiogram sheet through its real controls with mouse and key events, over a store
 * holding one export record. A render writes an actual video from a generated tone, and the tests
 * wait for the outcome before they check the file, the stored record and the calls seen by the
 * fake services. The cases cover a finished render, failures shown in the error line, and a sheet
 * destroyed while it renders.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "media_probe.h"
#include "sheet_fixture.h"
#include "tone_file.h"
#include "ui/kit/elided_label.h"
#include "ui/sheets/audiogram_sheet.h"
#include "ui/sheets/error_line.h"
#include "ui/kit/prominent_button.h"

namespace {

class AudiogramSheetTest : public SheetFixture {
protected:
    // One export record "Evening talk" of a 2 s tone at out/Evening talk.wav.
    void startWithExport() {
        writeTone(audio(), 2);
        Workspace workspace;
        workspace.exports = {ExportRecord{.name = QStringLiteral("Evening talk"), .format = QStringLiteral("WAV"),
                                          .path = audio()}};
        start(workspace);
        // The close callback only counts, so the sheet stays alive after a finished render and a
        // test can render with it again.
        sheet = new AudiogramSheet(*store, store->workspace().exports.front(), [this] { ++closes; }, window.get());
        show(*sheet);
    }
    QString audio() const { return path("out/Evening talk.wav"); }
    QString video() const { return path("out/Evening talk-audiogram.mp4"); }

    // Button ids in the group are the enum's integer values.
    void choose(AudiogramAspectRatio ratio) const {
        QTest::mouseClick(sheet->aspectChoices()->button(int(ratio)), Qt::LeftButton);
    }
    void generate() const { QTest::mouseClick(sheet->generateButton(), Qt::LeftButton); }
    bool waitForIdle() const {
        return waitUntil([this] { return !sheet->isRendering(); }, 60000);
    }
    void expectIdleControls() const {
        EXPECT_TRUE(sheet->closeButton()->isEnabled());
        EXPECT_TRUE(sheet->generateButton()->isEnabled());
        EXPECT_TRUE(sheet->generateButton()->isVisible());
        EXPECT_FALSE(sheet->progressBar()->isVisible());
    }

    // Turns null by itself when the sheet is deleted, as the mid-render test does.
    QPointer<AudiogramSheet> sheet;
    int closes = 0;
};

TEST_F(AudiogramSheetTest, APortraitRenderShowsRisingProgressThenClosesAndRevealsTheVideo) {
    startWithExport();
    EXPECT_TRUE(sheet->aspectChoices()->button(int(AudiogramAspectRatio::landscape16x9))->isChecked());
    EXPECT_EQ(sheet->aspectChoices()->buttons().front()->text(), "16:9 Landscape (YouTube)");
    EXPECT_EQ(sheet->findChild<ElidedLabel*>("recordName")->text(), "Evening talk");
    EXPECT_FALSE(sheet->errorLine()->isVisible());
    expectIdleControls();

    std::vector<int> shown;
    std::vector<QString> captions;
    // The caption is read inside the signal, so the sheet has to update it before the bar for the
    // two to agree.
    QObject::connect(sheet->progressBar(), &QProgressBar::valueChanged, [&](int value) {
        shown.push_back(value);
        captions.push_back(sheet->progressCaption()->text());
    });
    choose(AudiogramAspectRatio::portrait9x16);
    generate();
    ASSERT_TRUE(sheet->isRendering());
    EXPECT_TRUE(sheet->progressBar()->isVisible());
    EXPECT_EQ(sheet->progressCaption()->text(), "Rendering video frames... 0%");

    // Inert while rendering: Escape, Close, the header's close and the primary button.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    QTest::mouseClick(button(*sheet, "Close dialog"), Qt::LeftButton);
    // A second click must not start another render; the single close and single reveal checked
    // below bear this out.
    generate();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->closeButton()->isEnabled());
    EXPECT_FALSE(sheet->generateButton()->isEnabled());

    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(fakes.services->revealed, std::vector<QString>{video()});
    EXPECT_EQ(store->workspace().exports.front().videoPath, video());
    EXPECT_EQ(storedWorkspace().exports.front().videoPath, video());
    const MediaProbe probed = probe(video());
    // 720 to 1280 is 9 to 16, the portrait choice made above.
    EXPECT_EQ(probed.width, 720);
    EXPECT_EQ(probed.height, 1280);

    // More than two values means at least one between start and end. valueChanged fires only on a
    // change, so sorted here means strictly rising, and a first value of 0 means the bar did not
    // hold 0 before.
    ASSERT_GT(shown.size(), 2u);
    EXPECT_EQ(shown.front(), 0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(captions.front(), "Rendering video frames... 0%");
    EXPECT_EQ(captions.back(), "Rendering video frames... 100%");
}

TEST_F(AudiogramSheetTest, FailuresMoveTheStoresSentenceIntoTheLineAndANewRenderClearsIt) {
    startWithExport();
    // Return must not start a render.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet->isRendering());
    EXPECT_EQ(closes, 0);
    // Moving the tone away makes the render fail on a missing file.
    QFile::rename(audio(), path("out/moved.wav"));
    choose(AudiogramAspectRatio::square1x1);
    generate();
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(sheet->errorLine()->isVisible());
    EXPECT_EQ(sheet->errorLine()->text(), "Audio file not found.");
    // The sentence is taken out of the store, so it does not also appear as an alert.
    EXPECT_EQ(store->alert(), std::nullopt);
    EXPECT_TRUE(sheet->aspectChoices()->button(int(AudiogramAspectRatio::square1x1))->isChecked());
    EXPECT_EQ(closes, 0);
    expectIdleControls();

    // A new render clears the old line at its start.
    QFile::rename(path("out/moved.wav"), audio());
    generate();
    EXPECT_FALSE(sheet->errorLine()->isVisible());
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(closes, 1);

    // The record removed meanwhile: no location and no sentence, so the line stays empty.
    sheet->errorLine()->setError(QStringLiteral("An earlier failure."));
    store->removeExportRecord(store->workspace().exports.front().id);
    generate();
    ASSERT_TRUE(waitForIdle());
    EXPECT_FALSE(sheet->errorLine()->isVisible());
    EXPECT_EQ(sheet->errorLine()->error(), std::nullopt);
    EXPECT_EQ(store->alert(), std::nullopt);
    // Still 1 from the render before: a render without a result does not close the sheet.
    EXPECT_EQ(closes, 1);
    expectIdleControls();
}

TEST_F(AudiogramSheetTest, ASheetClosedMidRenderIsNotReachedAndTheVideoIsStillRecorded) {
    startWithExport();
    generate();
    ASSERT_TRUE(sheet->isRendering());
    delete sheet;
    ASSERT_TRUE(waitUntil([this] { return store->workspace().exports.front().videoPath.has_value(); }, 60000));
    // Gives a late callback the chance to run, since the checks that follow include things that
    // must not happen.
    settle();
    EXPECT_EQ(store->workspace().exports.front().videoPath, video());
    EXPECT_TRUE(fakes.services->revealed.empty());
    EXPECT_EQ(closes, 0);
}

}  // namespace
