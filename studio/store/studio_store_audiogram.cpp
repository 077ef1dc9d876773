/*
 * Renders a waveform video next to an exported audio file and links it to that export's record.
 * The request is checked and its inputs are copied on the main thread, the rendering runs as a
 * background task, and the completion step updates the store. Progress takes a separate path,
 * queued back to the main thread for each fraction.
 */
#include <QFileInfo>

#include "audio/waveform_video.h"
#include "store/background_task.h"
#include "store/failure.h"
#include "store/studio_store.h"
#include "store/video_caption.h"
#include "store/workspace_lookup.h"

namespace {

// The renderer's fractions, handed to the caller on the main thread while the store exists.
std::function<void(double)> onMainThread(StudioStore* store, std::function<void(double)> progress) {
    // An empty callback stays empty instead of being wrapped in a relay that would call nothing.
    if (!progress) return {};
    return [store = QPointer<StudioStore>(store), progress = std::move(progress)](double fraction) {
        // The application object receives the call, so it can be queued even after the store has
        // gone; the store pointer is tested only when the call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, progress, fraction] {
                if (store) progress(fraction);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace

QFuture<std::optional<QString>> StudioStore::generateAudiogram(const QUuid& recordID, AudiogramAspectRatio aspectRatio,
                                                               std::function<void(double)> progress) {
    const auto index = WorkspaceLookup::indexOf(workspace_.exports, recordID);
    if (!index) return QtFuture::makeReadyFuture(std::optional<QString>());
    const ExportRecord& record = workspace_.exports[*index];
    // A folder (a "separate" export, a bundle) is no audio.
    const QFileInfo audio(record.path);
    if (!audio.isFile()) {
        setAlert(QStringLiteral("Audio file not found."));
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    // Only the last suffix is dropped: "talk.v2.mp3" gives "talk.v2-audiogram.mp4" in the same
    // folder.
    const QString video = audio.absolutePath() + u'/' + audio.completeBaseName() + QStringLiteral("-audiogram.mp4");
    // Title, caption and paths are captured by value, since the record reference holds only until
    // the workspace changes.
    return BackgroundTask::run<std::optional<QString>>(
        this,
        [audio = audio.absoluteFilePath(), title = record.name,
         caption = project() ? videoCaption(*project()) : record.name, video, aspectRatio,
         relay = onMainThread(this, std::move(progress))] {
            return failureOf([&] { AudiogramGenerator::render(audio, title, caption, video, aspectRatio, relay); });
        },
        [recordID, video](StudioStore& store, const std::optional<QString>& failure) -> std::optional<QString> {
            if (failure) {
                store.showAlert(QStringLiteral("Failed to create audiogram video: ") + *failure);
                return std::nullopt;
            }
            // The record may have been removed while the video was made; the video stays all the same.
            if (const auto i = WorkspaceLookup::indexOf(store.workspace().exports, recordID)) {
                // The index was looked up afresh, as exports added or removed during the rendering
                // may have shifted the record.
                store.editWorkspace([&](Workspace& w) { w.exports[*i].videoPath = video; });
                store.save(true);
            }
            store.showNotice(QStringLiteral("Generated Audiogram Video: ") + QFileInfo(video).fileName());
            return video;
        });
}
