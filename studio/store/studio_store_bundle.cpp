/*
 * Exports the selected project as a creator bundle and records the result among the exports. The
 * files are made in the background from copies of the project and the library, then the outcome is
 * applied to the store. Missing subtitles or a missing video still count as success and are named
 * in the notice; an outcome with an alert leaves no record.
 */
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "store/background_task.h"
#include "store/creator_bundle.h"
#include "store/studio_store.h"

namespace {

// Says what the bundle holds, and what could not be made.
QString bundleNotice(const CreatorBundle::Outcome& outcome) {
    QStringList contents = {QStringLiteral("MP3")};
    if (outcome.subtitles.complete()) contents << QStringLiteral("subtitles");
    if (outcome.video) contents << QStringLiteral("the waveform video");
    // The last item is taken off to be joined with "and": three entries read "MP3, subtitles and
    // the waveform video", a lone one just "MP3".
    const QString last = contents.takeLast();
    QString notice = QStringLiteral("Exported the creator bundle with ") +
                     (contents.isEmpty() ? last : contents.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    if (!outcome.video) notice += QStringLiteral("; the waveform video could not be made");
    notice += u'.';
    if (!outcome.subtitles.complete()) notice += QStringLiteral(" Subtitles could not be saved.");
    return notice;
}

bool keepBundle(StudioStore& store, const CreatorBundle::Outcome& outcome, const QString& target, const QString& name) {
    if (outcome.alert) {
        store.showAlert(*outcome.alert);
        return false;
    }
    const ExportRecord record{
        .created = store.platform().now(),
        .name = name + QStringLiteral(" (Creator Bundle)"),
        .format = QStringLiteral("BUNDLE"),
        .path = target,
        .segments = outcome.segments,
        .srtPath = outcome.subtitles.srt,
        .vttPath = outcome.subtitles.vtt,
        .videoPath = outcome.video,
    };
    // New records go to the front of the list.
    store.editWorkspace([&](Workspace& w) { w.exports.insert(w.exports.begin(), record); });
    store.save(true);
    store.showNotice(bundleNotice(outcome));
    store.setPage(AppPage::exports);
    return true;
}

}  // namespace

// A bundle is an export like the others: one at a time, and the quit waits for it rather than leave half its files.
QFuture<bool> StudioStore::exportCreatorBundle(const QString& folder) {
    // Refused silently, with a future that is already finished.
    if (readOnly_ || !project() || exporting_) return QtFuture::makeReadyFuture(false);
    const VoiceProject bundled = *project();
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Raised before the task starts, so a second request is turned away while this one runs.
    publish(exporting_, true, &StudioStore::exportingChanged);
    return BackgroundTask::run<bool>(
        this, [target, bundled, library = library_] { return CreatorBundle::make(target, bundled, library); },
        [target, name = bundled.name](StudioStore& store, const CreatorBundle::Outcome& outcome) {
            // The outcome is applied before the flag falls, and the flag falls on failure as well,
            // or no later bundle could start.
            const bool done = keepBundle(store, outcome, target, name);
            store.publish(store.exporting_, false, &StudioStore::exportingChanged);
            return done;
        });
}
