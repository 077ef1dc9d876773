/*
 * Renders the setup, new-project, queue and export sheets to named snapshots in the light and dark
 * schemes. Each test prepares a workspace and engine state, brings its sheet up and hands over to
 * renderBoth(), which draws whatever sheet is current. The state is fixed beforehand, with times
 * taken from the fake clock, so that the pictures can repeat. The checks here cover the sheet's
 * width and the size of the image.
 */
#include <gtest/gtest.h>

#include "export_sheet_fixture.h"
#include "model/live_progress.h"
#include "store/engine_seam.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/queue_sheet.h"
#include "ui/sheets/setup_sheet.h"

namespace {

class RoadSheetsSnapshotTest : public ExportSheetFixture {
protected:
    // The theme outlives a single test, so light is put back here even when a test stops before
    // renderBoth() has done so.
    ~RoadSheetsSnapshotTest() override { Theme::apply(ColorScheme::light); }

    // The sheet on screen at its own size in both schemes, as <name> and <name>-dark.
    void renderBoth(const QString& name) const {
        ASSERT_NE(current(), nullptr);
        for (const auto& [scheme, suffix] : {std::pair(ColorScheme::light, ""), std::pair(ColorScheme::dark, "-dark")}) {
            Theme::apply(scheme);
            // The new theme can change the layout, so events are let through before the size is
            // read.
            settle();
            const QSize size = current()->size();
            // The sheet is expected at its minimum width; a wider one would mean that its content
            // has stretched it.
            EXPECT_EQ(size.width(), current()->minimumWidth());
            EXPECT_EQ(snapshot(*current(), size, name + QLatin1String(suffix)).size(), size);
        }
        Theme::apply(ColorScheme::light);
    }

    // Only the names are filled in, not the project or segment ids, as these jobs are made to be
    // drawn. Callers that need another status change it afterwards and reset the output.
    VoiceJob finishedJob(const QString& segment, const QString& text) const {
        VoiceJob job;
        job.projectName = QStringLiteral("Morning bulletin for the harbour district");
        job.segmentName = segment;
        job.text = text;
        job.status = JobStatus::completed;
        job.message = QStringLiteral("Saved take · 12.4 s");
        job.output = silentTake(job.id);
        return job;
    }
};

TEST_F(RoadSheetsSnapshotTest, TheSetupSheetWhileChecking) {
    Workspace fresh = narration({QStringLiteral("Hello there.")});
    fresh.completedOnboarding = false;
    open(fresh, false);
    // Comes after open(), which switches checking off. The setup sheet needs no present() call, as
    // unfinished onboarding brings it up.
    EngineSeam::setChecking(*store, true);
    settle();
    renderBoth(QStringLiteral("sheet-setup-checking"));
}

TEST_F(RoadSheetsSnapshotTest, TheNewProjectSheet) {
    open(narration({QStringLiteral("Hello there.")}));
    ASSERT_NE(present<NewProjectSheet>(&StudioStore::setNewProjectVisible), nullptr);
    renderBoth(QStringLiteral("sheet-new-project"));
}

TEST_F(RoadSheetsSnapshotTest, TheQueueWithARunningJobAmongFinishedOnes) {
    open(narration({QStringLiteral("Hello there.")}));
    VoiceJob running = finishedJob(QStringLiteral("Harbour report"),
                                   QStringLiteral("The ferries leave at seven; the fish market opens once the boats "
                                                  "are in, and the harbour master reads the tide tables aloud."));
    running.status = JobStatus::running;
    running.output.reset();
    VoiceJob failed = finishedJob(QStringLiteral("Weather"), QStringLiteral("Rain moves in from the west."));
    failed.status = JobStatus::failed;
    failed.output.reset();
    failed.message = QStringLiteral("The voice engine stopped with status 1. See the engine log.");
    // The queue lists the last job first, so the running one is drawn on top and the Burmese one,
    // whose long text tests the clamp, at the bottom.
    const std::vector<VoiceJob> jobs = {
        finishedJob(QStringLiteral("မင်္ဂလာပါ ဇာတ်လမ်း၏ အစပိုင်း"),
                    QStringLiteral("မီးပြတိုက်စောင့်သည် သင်္ဘောများကို ရေတွက်ခဲ့သည်။ ညတိုင်း ပင်လယ်ပြင်ကို ကြည့်ရင်း "
                                   "အလင်းရောင်ကို ထိန်းသိမ်းခဲ့သည်။ မိုးသည်းထန်စွာ ရွာသော ညများတွင်ပင် သူသည် "
                                   "မီးကို ငြိမ်းသွားစေခြင်း မရှိခဲ့ပါ။ ရွာသားများက သူ့ကို ချစ်ခင်ကြသည်။")),
        failed, finishedJob(QStringLiteral("Opening"), QStringLiteral("Good morning from the harbour.")), running};
    store->editWorkspace([&](Workspace& w) { w.jobs = jobs; });
    // Progress is in place before the sheet is built, so its first drawing has it: 31 s elapsed,
    // 46% and about 22 s left.
    store->live().setStartedAt(fakes.now->addSecs(-31));
    store->live().setUpdate(GenerationUpdate{.phase = GenerationPhase::synthesizing, .fraction = 0.46, .eta = 22,
                                             .message = QStringLiteral("Speaking")});
    ASSERT_NE(present<QueueSheet>(&StudioStore::setQueueVisible), nullptr);
    renderBoth(QStringLiteral("sheet-queue"));
}

TEST_F(RoadSheetsSnapshotTest, TheExportSheetWithItsErrorLine) {
    for (const auto& [language, name] : {std::pair(QStringLiteral("en"), QStringLiteral("sheet-export-error")),
                                         std::pair(QStringLiteral("my"), QStringLiteral("sheet-export-error-burmese"))}) {
        Workspace workspace = project({0, 1});
        workspace.language = language;
        // Changes the line after project() has built the workspace and before open() writes it, so
        // the export that follows ends in the error line to be drawn.
        workspace.projects.front().segments.at(1).text = QStringLiteral("A changed line.");
        open(workspace);
        ASSERT_NE(presentExport(), nullptr);
        exportWith("export", std::nullopt);
        // Stops here if no error came up, rather than saving a picture of the sheet without it.
        ASSERT_TRUE(errorLine()->isVisible());
        renderBoth(name);
    }
}

}  // namespace
