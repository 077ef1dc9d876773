/*
 * Builds a sample workspace together with the files its records name. Small helpers take a partly
 * filled record, derive its path, write a file there and return the completed record, and the
 * project builders assemble these into segments. Take and voice paths are relative to the library
 * and resolved through its url(), while export paths start with the export folder. Voices are made
 * first, because projects and takes refer to them by id.
 */
#include "page_library_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "audio/audio_files.h"
#include "model/json_codec.h"

namespace {

// Creates the parent folders first and returns the path, so that a caller can assign it in one
// step. The length passed is 1 whatever duration the record claims: a voice of 18.4 gets the same
// silence as a take of 4.6.
QString writeSilence(const QString& file) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    AudioFiles::generateSilence(file, 1);
    return file;
}

// WriteOnly empties an existing file first, so a second run doesn't add to old contents.
void writeText(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(bytes);
}

// The path comes from the take's id, so takes with different ids never share a file. Without
// withFile the path is still set, which gives a record whose file is missing.
AudioTake take(const LocalLibrary& library, AudioTake value, bool withFile = true) {
    value.path = QStringLiteral("Jobs/%1/take.wav").arg(JsonForm::uuidString(value.id));
    if (withFile) writeSilence(library.url(value.path));
    return value;
}

VoiceProfile voice(const LocalLibrary& library, VoiceProfile value) {
    value.reference = QStringLiteral("Voices/%1.wav").arg(JsonForm::uuidString(value.id));
    writeSilence(library.url(value.reference));
    return value;
}

// The files differ only in their ending: "Opening" with format "WAV" becomes Opening.wav,
// Opening.srt and Opening.vtt in the folder.
ExportRecord exportWithSubtitles(const QString& folder, ExportRecord record) {
    const QString base = folder + u'/' + record.name;
    record.path = writeSilence(base + u'.' + record.format.toLower());
    record.srtPath = base + QStringLiteral(".srt");
    record.vttPath = base + QStringLiteral(".vtt");
    // Both files hold the same cue. SRT numbers its cues and puts a comma before the milliseconds;
    // WebVTT needs its header line and uses a point.
    writeText(*record.srtPath, "1\n00:00:00,000 --> 00:00:01,000\nThe lamp was lit.\n");
    writeText(*record.vttPath, "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nThe lamp was lit.\n");
    return record;
}

// The order counts: the first voice goes to the lighthouse project and the last to the tour.
std::vector<VoiceProfile> voices(const LocalLibrary& library, const QDateTime& now) {
    return {voice(library, {.name = QStringLiteral("Mira Castellanos"), .created = now.addDays(-5), .duration = 18.4,
                            .transcript = QStringLiteral("The keeper climbed the stairs as the light went down.")}),
            voice(library, {.name = QStringLiteral("ခင်မာဝင်း"), .created = now.addDays(-4), .duration = 8.2})};
}

VoiceProject lighthouse(const LocalLibrary& library, const QDateTime& now, const QUuid& voiceID) {
    VoiceProject project;
    project.name = QStringLiteral(
        "The Lighthouse Keeper's Long Night on the Rocks, and the Ships That Never Came Home Again — Chapter One");
    project.modified = now.addSecs(-10 * 60);
    project.voiceID = voiceID;
    Segment opening{.name = QStringLiteral("Opening"),
                    .text = QStringLiteral("The lamp was lit at dusk, as it had been for forty years.")};
    // Newest first, 12 and 40 minutes back. The older one is starred and the newer one selected,
    // so a mix-up of the two marks would show.
    opening.takes = {
        take(library, {.created = now.addSecs(-12 * 60), .duration = 4.6, .text = opening.text, .voiceID = voiceID,
                       .quality = Quality::detailed, .generationSeconds = 75}),
        take(library, {.created = now.addSecs(-40 * 60), .duration = 4.9, .text = opening.text, .voiceID = voiceID,
                       .generationSeconds = 31, .favorite = true})};
    // Ids belong to the finished takes, so the selection can only be set once the list is filled.
    opening.selectedTakeID = opening.takes.front().id;
    Segment storm{.name = QStringLiteral("The storm"),
                  .text = QStringLiteral("By midnight the wind had torn the shutters from the keeper's cottage, and "
                                         "the sea climbed the rocks as if it meant to put the light out for good.")};
    // Has no voice, and the false at the end leaves its file unwritten.
    storm.takes = {take(library, {.created = now.addDays(-1), .duration = 9.2, .text = storm.text,
                                  .quality = Quality::quick}, false)};
    storm.selectedTakeID = storm.takes.front().id;
    project.segments = {opening, storm};
    return project;
}

VoiceProject burmese(const LocalLibrary& library, const QDateTime& now) {
    VoiceProject project;
    project.name = QStringLiteral("မီးပြတိုက်စောင့် ဇာတ်လမ်း");
    project.modified = now.addDays(-1);
    Segment segment{.name = QStringLiteral("အပိုင်း ၁"),
                    .text = QStringLiteral("မီးပြတိုက်စောင့်သည် သင်္ဘောများကို ရေတွက်ခဲ့သည်။")};
    segment.takes = {take(library, {.created = now.addDays(-3), .duration = 6.1, .text = segment.text})};
    segment.selectedTakeID = segment.takes.front().id;
    project.segments = {segment};
    return project;
}

// Its one segment has no takes, so it writes no file and needs no library.
VoiceProject tour(const QDateTime& now, const QUuid& voiceID) {
    VoiceProject project;
    project.name = QStringLiteral("Product tour");
    project.modified = now.addDays(-3);
    project.voiceID = voiceID;
    project.segments = {Segment{.name = QStringLiteral("Welcome"), .text = QStringLiteral("Welcome aboard.")}};
    return project;
}

std::vector<ExportRecord> exports(const QString& folder, const QDateTime& now) {
    ExportRecord wav = exportWithSubtitles(
        folder, {.created = now.addSecs(-5 * 60), .name = QStringLiteral("Opening"), .format = QStringLiteral("WAV")});
    ExportRecord mp3 = exportWithSubtitles(folder, {.created = now.addDays(-1), .name = QStringLiteral("Lighthouse"),
                                                    .format = QStringLiteral("MP3"), .segments = 2});
    mp3.videoPath = folder + QStringLiteral("/Lighthouse.mp4");
    // Plain text and no real video: the file only has to exist.
    writeText(*mp3.videoPath, "video");
    // The path names a folder here, not a file. Writing one sound into it creates the folder, even
    // though the record counts 3 segments.
    ExportRecord bundle{.created = now.addDays(-3), .name = QStringLiteral("Creator bundle"),
                        .format = QStringLiteral("BUNDLE"), .path = folder + QStringLiteral("/Creator bundle"),
                        .segments = 3};
    writeSilence(bundle.path + QStringLiteral("/Opening.wav"));
    return {wav, mp3, bundle};
}

}  // namespace

Workspace pageLibraryWorkspace(const LocalLibrary& library, const QString& exportFolder, const QDateTime& now) {
    Workspace workspace;
    workspace.voices = voices(library, now);
    // The voice ids are read from the workspace's own list, so projects and voices are sure to
    // match.
    workspace.projects = {burmese(library, now), lighthouse(library, now, workspace.voices.front().id),
                          tour(now, workspace.voices.back().id)};
    workspace.exports = exports(exportFolder, now);
    // Index 1 is the lighthouse project, as the Burmese one stands first; its opening segment is
    // selected with it.
    workspace.selectedProject = workspace.projects[1].id;
    workspace.selectedSegment = workspace.projects[1].segments.front().id;
    workspace.completedOnboarding = true;
    return workspace;
}
