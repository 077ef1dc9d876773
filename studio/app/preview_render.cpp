/*
 * Opens the library under its lock, creates one store on it and steps that store through a fixed
 * series of states, writing an image after each. Every image gets a newly built view, so the store
 * alone carries state from one to the next. A page, language or appearance therefore holds until a
 * later step changes it, and moving a step changes the images after it.
 */
#include "app/preview_render.h"

#include <QFile>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/installed_tree.h"
#include "app/library_lock.h"
#include "app/preview_image.h"
#include "store/sample_release.h"
#include "app/studio_library.h"
#include "store/studio_store.h"
#include "ui/editor/generation_card.h"
#include "ui/editor/segment_takes_strip.h"
#include "ui/kit/theme.h"
#include "ui/sheets/update_sheet.h"
#include "ui/sheets/voice_wizard.h"
#include "ui/window/studio_root.h"

namespace {

const QSize rootSize(1220, 860);

// The images in their order, each after the state its row of the table sets.
class PreviewSequence {
public:
    PreviewSequence(StudioStore& store, QString folder) : store_(store), folder_(std::move(folder)) {}

    // The order is part of the result: each root image shows the page set last, and the generating
    // state lasts from generating() until generated().
    void render() {
        root("studio-takes-history");
        show(AppPage::history);
        root("history-page", QSize(1220, 820));
        generating();
        show(AppPage::studio);
        root("studio-generating", QSize(1220, 920));
        // A padding of 16 on each side leaves the card 748 by 138 of the 780 by 170 frame.
        write(std::make_unique<GenerationCard>(store_, store_.live()), {"generation-card", QSize(780, 170), 16});
        // With no segment in the store this image is skipped and the sequence goes on.
        if (const Segment* segment = store_.segment()) {
            write(std::make_unique<SegmentTakesStrip>(store_, ViewPlatform::host(), segment->id),
                  {"segment-takes-strip", QSize(780, 390), 16});
        }
        generated();
        show(AppPage::voices);
        root("voices-page");
        wizard("voice-wizard-stage0", 0, {640, 580});
        wizard("voice-wizard-stage1", 1, {640, 520});
        show(AppPage::settings);
        root("settings-page");
        // Stays in force for both Myanmar images, until the edit that sets "en" again.
        edit([](Workspace& w) { w.language = QStringLiteral("my"); });
        show(AppPage::studio);
        root("studio-myanmar");
        show(AppPage::settings);
        root("settings-myanmar");
        edit([](Workspace& w) {
            w.language = QStringLiteral("en");
            w.appearance = QStringLiteral("Dark");
        });
        show(AppPage::studio);
        // The scheme passed here is only a fallback; the appearance in the workspace decides when
        // it names one.
        root("studio-dark", rootSize, ColorScheme::dark);
        show(AppPage::settings);
        root("settings-dark", rootSize, ColorScheme::dark);
        edit([](Workspace& w) {
            w.appearance = QStringLiteral("Light");
            w.language = QStringLiteral("en");
        });
        show(AppPage::studio);
        offerUpdate();
        root("studio-update-available");
        updateSheet("update-sheet-dialog");
        // The first figure is the quotient of the next two: 2132306277 / 3135744525 = 0.68. Keep
        // them in step when changing one.
        store_.updater().setStatus(UpdateStatus{UpdateStatus::Downloading{0.68, 2132306277, 3135744525, 1.2}});
        updateSheet("update-sheet-downloading");
        store_.updater().setStatus(
            UpdateStatus{UpdateStatus::Downloaded{QStringLiteral("/tmp/update.tar.gz"), SampleRelease::info()}});
        updateSheet("update-sheet-ready");
        edit([](Workspace& w) { w.language = QStringLiteral("my"); });
        // Puts the offer back, since the updater was left in the downloaded state by the sheet
        // before; the page is still the studio for the root image that follows.
        offerUpdate();
        updateSheet("update-sheet-myanmar");
        root("studio-update-myanmar");
    }

private:
    void write(std::unique_ptr<QWidget> view, const PreviewFrame& frame, ColorScheme scheme = ColorScheme::light) {
        PreviewImage::write(std::move(view), store_, frame, folder_, scheme);
    }
    void root(const char* name, QSize size = rootSize, ColorScheme scheme = ColorScheme::light) {
        // The frame leaves out its padding, which is then 0, so the root view fills the whole
        // image.
        write(std::make_unique<StudioRoot>(store_, ViewPlatform::host()), {QString::fromLatin1(name), size}, scheme);
    }
    // A sheet drawn in the frame as a part of it, not as a dialog of its own.
    void sheet(std::unique_ptr<QWidget> view, const char* name, QSize size) {
        view->setWindowFlags(Qt::Widget);
        // A padding of 10 on each side leaves a sheet of 560 by 490 an area of 540 by 470.
        write(std::move(view), {QString::fromLatin1(name), size, 10});
    }
    void wizard(const char* name, int stage, QSize size) {
        sheet(std::make_unique<VoiceWizard>(store_, ViewPlatform::host(), stage), name, size);
    }
    void updateSheet(const char* name) { sheet(std::make_unique<UpdateSheet>(store_, nullptr), name, {560, 490}); }
    void show(AppPage page) { store_.setPage(page); }
    void edit(const std::function<void(Workspace&)>& change) { store_.editWorkspace(change); }

    // The last job runs for segment "Opening", 31 s in, speaking with 22 s to go.
    void generating() {
        edit([](Workspace& w) {
            // back() on an empty list is undefined, so a library without jobs keeps its list as it
            // is; the live progress below is set all the same.
            if (w.jobs.empty()) return;
            w.jobs.back().status = JobStatus::running;
            w.jobs.back().segmentName = QStringLiteral("Opening");
        });
        // Counted back from the present, so the elapsed time goes on growing while the images are
        // made.
        store_.live().setStartedAt(QDateTime::currentDateTimeUtc().addSecs(-31));
        store_.live().setUpdate(
            GenerationUpdate{.completedParts = 0,
                             .totalParts = 1,
                             .phase = GenerationPhase::synthesizing,
                             .fraction = 0.46,
                             .eta = 22,
                             .message = GenerationPhaseInfo::rawValue(GenerationPhase::synthesizing)});
    }

    // Ends what generating() began: the last job is completed and both live values are cleared.
    // The segment name given to that job stays.
    void generated() {
        edit([](Workspace& w) {
            if (!w.jobs.empty()) w.jobs.back().status = JobStatus::completed;
        });
        store_.live().setStartedAt(std::nullopt);
        store_.live().setUpdate(std::nullopt);
    }

    // Sets the status and the release details together, replacing whatever status an earlier step
    // left.
    void offerUpdate() {
        store_.updater().setStatus(UpdateStatus{UpdateStatus::UpdateAvailable{SampleRelease::info()}});
        store_.updater().setUpdateInfo(SampleRelease::info());
    }

    StudioStore& store_;
    QString folder_;
};

}  // namespace

// The declaration order matters: the lock is taken before the store is created, and as locals go
// in reverse order, the store is destroyed while the lock still stands. The folder comes first, so
// one that cannot be made ends the run before the library is opened.
void PreviewRender::run(const QString& output) {
    Theme::apply(ColorScheme::light);
    std::error_code error;
    // The error code form lets the message name the folder; a folder that already exists is no
    // error.
    std::filesystem::create_directories(QFile::encodeName(output).toStdString(), error);
    if (error) throw std::system_error(error, "Could not create the folder " + output.toStdString());
    const LocalLibrary library(StudioLibrary::chosenRoot());
    const LibraryLock lock(library);
    StudioStore store(library, EngineAssets(InstalledTree::resources()));
    // Lets events queued by the store's creation run before the state is set below, so that they
    // do not overwrite it.
    PreviewImage::settle();
    store.editWorkspace([](Workspace& w) { w.completedOnboarding = true; });
    PreviewImage::showEngineReady(store);
    store.setPage(AppPage::studio);
    PreviewSequence(store, output).render();
    // Reached only when the whole sequence has been written, as any failure leaves by exception.
    std::fputs(QStringLiteral("Rendered previews to %1\n").arg(output).toUtf8().constData(), stdout);
}
