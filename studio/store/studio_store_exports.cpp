/*
 * Writes one take, or the takes of the selected project, to a destination with subtitles for them.
 * Both exports follow one path: refuse on the main thread, raise exporting_, copy what the work
 * needs into a background task, then record the outcome in the workspace and lower the flag. The
 * flag lets one export run at a time, and a refused call answers with a future that already holds
 * false.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "model/subtitle_generator.h"
#include "store/background_task.h"
#include "store/export_files.h"
#include "store/failure.h"
#include "store/joined_audio.h"
#include "store/studio_store.h"
#include "store/subtitle_files.h"
#include "store/take_files.h"

namespace {

struct ExportOutcome {
    std::optional<QString> failure{};
    SubtitleFiles subtitles{};
};

// The audio first; subtitles only go with audio that was written.
ExportOutcome exportWith(const std::function<void()>& writeAudio, const QString& subtitleBase,
                         const std::vector<SubtitleCue>& cues) {
    ExportOutcome outcome{.failure = failureOf(writeAudio)};
    // After failed audio the subtitles keep their default value, which report does not read
    // because it returns on the failure first.
    if (!outcome.failure) outcome.subtitles = SubtitleFiles::write(subtitleBase, cues);
    return outcome;
}

// The destination without its extension, for the subtitle files beside it.
QString besideBase(const QString& destination) {
    const QFileInfo file(destination);
    // completeBaseName drops only the last suffix, so /out/my.take.wav gives /out/my.take.
    return file.absolutePath() + u'/' + file.completeBaseName();
}

std::vector<SubtitleCue> takeCue(const AudioTake& take) {
    // A single cue covers the take from 0 to its duration. The source text is preferred, and the
    // take's own text is used when there is none.
    return {{1, 0, take.duration, SubtitleGenerator::cueText(take.sourceText.value_or(take.text))}};
}

// The project's cues, or for "selected" the cue of its one segment from the start.
std::vector<SubtitleCue> projectCues(VoiceProject project, const QString& range, const Segment& selected) {
    // The project came in by value, so narrowing it to one segment leaves the store's project
    // alone. With the other segments gone, no earlier one can push the cue's start back.
    if (range == QStringLiteral("selected")) project.segments = {selected};
    return SubtitleGenerator::cues(project);
}

// On success the record goes to the head of the list and the notice says what was written; answers whether the
// export succeeded. A subtitle file that could not be written is left out of the record and the notice says so,
// while the audio, which was written, still counts as exported.
bool report(StudioStore& store, const ExportOutcome& outcome, ExportRecord record, const QString& notice) {
    if (outcome.failure) {
        store.showAlert(QStringLiteral("Export failed: ") + *outcome.failure);
        return false;
    }
    // These fields are known only after the write, so the callers leave them out of the record
    // they prepare.
    record.created = store.platform().now();
    record.srtPath = outcome.subtitles.srt;
    record.vttPath = outcome.subtitles.vtt;
    store.editWorkspace([&](Workspace& w) { w.exports.insert(w.exports.begin(), record); });
    store.save(true);
    store.showNotice(notice + (outcome.subtitles.complete() ? QStringLiteral(" with subtitles.")
                                                           : QStringLiteral(". Subtitles could not be saved.")));
    return true;
}

}  // namespace

QFuture<bool> StudioStore::exportTake(const AudioTake& take, const QString& name, const QString& format,
                                      const QString& destination) {
    if (exporting_) return QtFuture::makeReadyFuture(false);
    // Resolved before the flag is raised, so the early return below has no flag to lower.
    const std::optional<QString> source = TakeFiles::file(library_, take);
    if (!source) {
        setAlert(QStringLiteral("This take’s audio file is missing."));
        return QtFuture::makeReadyFuture(false);
    }
    // From here on only the completion handler lowers the flag, so a new refusal belongs above
    // this line.
    publish(exporting_, true, &StudioStore::exportingChanged);
    const QFileInfo target(destination);
    const ExportRecord record{.name = target.fileName(), .format = format, .path = target.absoluteFilePath()};
    const QString notice = QStringLiteral("Exported “") + name + QStringLiteral("” as ") + format;
    return BackgroundTask::run<bool>(
        this,
        [source = *source, destination, format, cue = takeCue(take)] {
            return exportWith([&] { ExportFiles::writeSingle(source, destination, format); }, besideBase(destination),
                              cue);
        },
        [record, notice](StudioStore& store, const ExportOutcome& outcome) {
            // The record is in the workspace before the flag drops, so a listener to
            // exportingChanged already finds it there.
            const bool done = report(store, outcome, record, notice);
            store.publish(store.exporting_, false, &StudioStore::exportingChanged);
            return done;
        });
}

QFuture<bool> StudioStore::exportProject(const QString& range, const QString& format, const QString& destination) {
    const VoiceProject* current = project();
    if (!current || exporting_) return QtFuture::makeReadyFuture(false);
    const bool separate = range == QStringLiteral("separate");
    std::vector<Segment> chosen = current->segments;
    // "selected" without a current segment leaves the list empty, which ends at the missing-take
    // alert below.
    if (range == QStringLiteral("selected")) chosen = segment() ? std::vector{*segment()} : std::vector<Segment>{};
    QStringList takes;
    QStringList names;
    for (const Segment& s : chosen) {
        // Segments without a selected take are skipped, so takes and names stay parallel while
        // chosen may be longer. With 5 segments and 3 selected takes, a separate export goes on
        // with 3, and a joined one is refused below because 3 is less than 5.
        if (const auto take = s.selectedTake()) {
            takes << take->path;
            names << s.name;
        }
    }
    if (takes.isEmpty()) {
        setAlert(QStringLiteral("Generate and select an audio take before exporting."));
        return QtFuture::makeReadyFuture(false);
    }
    if (range == QStringLiteral("joined") && takes.size() < qsizetype(chosen.size())) {
        setAlert(QStringLiteral("A joined voiceover needs a selected take for every segment."));
        return QtFuture::makeReadyFuture(false);
    }
    publish(exporting_, true, &StudioStore::exportingChanged);
    const QString target = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    const ExportRecord record{
        .name = QFileInfo(target).fileName(), .format = format, .path = target, .segments = takes.size()};
    const QString notice = QStringLiteral("Exported %1 segment(s) as ").arg(takes.size()) + format;
    // chosen.front() exists here, since takes is not empty and was filled from chosen. The
    // project, library and cues are captured by value, so edits made while the export runs do not
    // reach it.
    return BackgroundTask::run<bool>(
        this,
        [takes, names, separate, target, format, project = *current, library = library_, readOnly = readOnly_,
         cues = projectCues(*current, range, chosen.front())] {
            const auto writeAudio = [&] {
                QStringList sources;
                for (const QString& take : takes) sources << library.url(take);
                if (separate) {
                    ExportFiles::writeNumbered(sources, names, target, format);
                } else {
                    // A read-only library takes no files, not even the intermediate ones.
                    std::optional<QTemporaryDir> scratch;
                    // scratch is declared outside this expression so that the temporary folder
                    // lasts until writeSingle has read the voiceover; it is then removed with its
                    // contents.
                    const QString folder = readOnly ? scratch.emplace().path() : library.url(QStringLiteral("Exports"));
                    const QString voiceover = JoinedAudio::make(sources, project, folder, QStringLiteral("-bgm.wav"));
                    ExportFiles::writeSingle(voiceover, target, format);
                }
            };
            // A separate export treats the target as a folder: /out/Demo puts the subtitles inside
            // it, at the base /out/Demo/subtitles. Otherwise /out/demo.wav gives the base
            // /out/demo beside the audio.
            return exportWith(writeAudio, separate ? target + QStringLiteral("/subtitles") : besideBase(target), cues);
        },
        [record, notice](StudioStore& store, const ExportOutcome& outcome) {
            const bool done = report(store, outcome, record, notice);
            if (done) store.setPage(AppPage::exports);
            store.publish(store.exporting_, false, &StudioStore::exportingChanged);
            return done;
        });
}

void StudioStore::removeExportRecord(const QUuid& id) {
    if (readOnly_) return;
    // Only the record goes; the exported files stay on disk.
    editWorkspace([&](Workspace& w) { std::erase_if(w.exports, [&](const ExportRecord& r) { return r.id == id; }); });
    save(true);
}
