/*
 * Fills a workspace with generated voices, projects, takes, exports and jobs, and creates the
 * files their records point to. One SilenceFiles object is shared by the steps that need audio, so
 * a single generated recording backs all of it through hard links. The steps in benchLibrary
 * depend on each other: takes pick their project and voice by index, so both lists are filled
 * first, and jobs are copied from takes already attached to segments. Contents follow from index
 * arithmetic and the given time, so the same shape gives the same distribution.
 */
#include "bench_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "audio/audio_files.h"
#include "model/json_codec.h"

namespace {

constexpr int segmentsPerProject = 10;
constexpr int voiceCount = 50;
constexpr int exportCount = 500;
constexpr int finishedJobs = 100;

const QString sentences[] = {
    QStringLiteral("The lamp was lit at dusk, as it had been for forty years."),
    QStringLiteral("By midnight the wind had torn the shutters from the keeper's cottage."),
    QStringLiteral("Nobody on the mainland saw the light go out, and nobody asked why."),
};

// Hard links of one silence, made once per library.
class SilenceFiles {
public:
    // The source is written here because a hard link needs an existing file to point at.
    explicit SilenceFiles(const QString& folder) : source_(folder + QStringLiteral("/silence.wav")) {
        QDir().mkpath(folder);
        AudioFiles::generateSilence(source_, 0.2);
    }

    // Creates the parent folders, links the silence there and returns the same path, so a caller
    // can store it in a record directly.
    QString place(const QString& file) const {
        QDir().mkpath(QFileInfo(file).absolutePath());
        // This overload throws when the link cannot be made, for instance when the name is already
        // taken or lies on another file system. The target folders must therefore share a file
        // system with the library root.
        std::filesystem::create_hard_link(QFile::encodeName(source_).toStdString(),
                                          QFile::encodeName(file).toStdString());
        return file;
    }

private:
    QString source_;
};

// Replaces earlier content, since opening with WriteOnly alone truncates; a file that cannot be
// opened is skipped without a report.
void writeText(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(bytes);
}

std::vector<VoiceProfile> voices(const LocalLibrary& library, const SilenceFiles& silence, const QDateTime& now) {
    std::vector<VoiceProfile> voices;
    for (int index = 0; index < voiceCount; ++index) {
        VoiceProfile voice{.name = QStringLiteral("Voice %1").arg(index + 1), .created = now.addDays(-index),
                           .duration = 12, .transcript = sentences[index % 3]};
        // The file is named after the voice's own id, so the path can only be set once the voice
        // exists. The record keeps the relative path, and library.url() gives the place for the
        // link.
        voice.reference = QStringLiteral("Voices/%1.wav").arg(JsonForm::uuidString(voice.id));
        silence.place(library.url(voice.reference));
        voices.push_back(voice);
    }
    return voices;
}

std::vector<VoiceProject> projects(int count, const QDateTime& now) {
    std::vector<VoiceProject> projects;
    for (int p = 0; p < count; ++p) {
        VoiceProject project;
        project.name = QStringLiteral("Project %1").arg(p + 1);
        project.modified = now.addSecs(-3600 * p);
        // Makes the count exactly segmentsPerProject, whatever a new project starts with.
        project.segments.clear();
        for (int s = 0; s < segmentsPerProject; ++s) {
            // Adding p shifts the sentences from one project to the next: project 0 starts with
            // sentence 0, project 1 with sentence 1.
            project.segments.push_back(Segment{.name = QStringLiteral("Part %1").arg(s + 1),
                                               .text = sentences[(p + s) % 3]});
        }
        projects.push_back(project);
    }
    return projects;
}

// Take i goes to project i % projects, and round the segments of that project; take 0 is the newest.
void addTakes(Workspace& workspace, const LocalLibrary& library, const SilenceFiles& silence, const QDateTime& now,
              int takes) {
    const int projectCount = int(workspace.projects.size());
    for (int i = 0; i < takes; ++i) {
        // The project changes with every take, the segment only after a full round of projects.
        // With 100 projects, take 1234 goes to project 34 and, as 1234 / 100 is 12, to segment 2.
        Segment& segment = workspace.projects[size_t(i % projectCount)]
                               .segments[size_t((i / projectCount) % segmentsPerProject)];
        // The qint64 factor makes the seconds a 64-bit product, so a large take count cannot
        // overflow int.
        AudioTake take{.created = now.addSecs(-37 * 60 * qint64(i)), .duration = 4, .text = segment.text,
                       .quality = Quality(i % 3), .generationSeconds = 10};
        // Every fourth take has a voice, wrapping round the list: take 52 uses voices[2].
        if (i % 4 == 0) take.voiceID = workspace.voices[size_t(i % voiceCount)].id;
        if (i % 7 == 0) take.favorite = true;
        take.path = QStringLiteral("Jobs/%1/take.wav").arg(JsonForm::uuidString(take.id));
        silence.place(library.url(take.path));
        // Takes arrive newest first, so the one that finds the list empty is the segment's newest
        // and becomes its selection.
        if (segment.takes.empty()) segment.selectedTakeID = take.id;
        segment.takes.push_back(take);
    }
}

ExportRecord exportRecord(const SilenceFiles& silence, const QString& folder, const QDateTime& now, int index) {
    static const QString formats[] = {QStringLiteral("WAV"), QStringLiteral("MP3"), QStringLiteral("BUNDLE")};
    ExportRecord record{.created = now.addSecs(-5400 * qint64(index)),
                        .name = QStringLiteral("Export %1").arg(index + 1),
                        .format = formats[index % 3],
                        .segments = 1 + index % 10};
    const QString base = folder + u'/' + record.name;
    // A bundle is a folder, so its path has no extension and place() creates it along with the
    // part inside. It returns before the subtitles and video.
    if (record.format == QStringLiteral("BUNDLE")) {
        record.path = base;
        silence.place(base + QStringLiteral("/Part 1.wav"));
        return record;
    }
    // The link holds the same silence whatever its extension, also for MP3.
    record.path = silence.place(base + u'.' + record.format.toLower());
    record.srtPath = base + QStringLiteral(".srt");
    record.vttPath = base + QStringLiteral(".vtt");
    writeText(*record.srtPath, "1\n00:00:00,000 --> 00:00:01,000\nThe lamp was lit.\n");
    writeText(*record.vttPath, "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nThe lamp was lit.\n");
    // Indexes 1, 6 and 16 get a video; 11 matches too but is a bundle and has already returned.
    if (index % 5 == 1) {
        record.videoPath = base + QStringLiteral(".mp4");
        writeText(*record.videoPath, "video");
    }
    return record;
}

// Finished jobs of the newest takes, as the runner leaves them.
std::vector<VoiceJob> jobs(const Workspace& workspace) {
    std::vector<VoiceJob> jobs;
    for (const VoiceProject& project : workspace.projects) {
        for (const Segment& segment : project.segments) {
            for (const AudioTake& take : segment.takes) {
                // Takes are visited in stored order, project by project, and the walk ends at the
                // limit; a library with fewer takes gives one job for each.
                if (jobs.size() == finishedJobs) return jobs;
                jobs.push_back(VoiceJob{.projectID = project.id, .segmentID = segment.id,
                                        .projectName = project.name, .segmentName = segment.name, .text = take.text,
                                        .status = JobStatus::completed, .created = take.created,
                                        .message = QStringLiteral("Take ready"), .output = take.path,
                                        .startedAt = take.created.addSecs(-10), .finishedAt = take.created});
            }
        }
    }
    return jobs;
}

}  // namespace

Workspace benchLibrary(const LocalLibrary& library, const QString& exportFolder, const QDateTime& now,
                       LibraryShape shape) {
    const SilenceFiles silence(library.root() + QStringLiteral("/Bench"));
    Workspace workspace;
    workspace.voices = voices(library, silence, now);
    workspace.projects = projects(shape.projects, now);
    addTakes(workspace, library, silence, now, shape.takes);
    QDir().mkpath(exportFolder);
    for (int index = 0; index < exportCount; ++index) {
        workspace.exports.push_back(exportRecord(silence, exportFolder, now, index));
    }
    workspace.jobs = jobs(workspace);
    // front() needs at least one project, so shape.projects must be 1 or more.
    workspace.selectedProject = workspace.projects.front().id;
    workspace.selectedSegment = workspace.projects.front().segments.front().id;
    workspace.completedOnboarding = true;
    return workspace;
}

VoiceProject fourSegmentProject() {
    VoiceProject project;
    project.name = QStringLiteral("Benchmark job");
    project.segments.clear();
    // Five sentences joined by spaces come to 322 characters; shortening them could change how
    // many parts a segment is spoken in.
    const QString text = sentences[0] + u' ' + sentences[1] + u' ' + sentences[2] + u' ' + sentences[0] + u' ' +
                         sentences[1];
    for (int s = 0; s < 4; ++s) {
        project.segments.push_back(Segment{.name = QStringLiteral("Part %1").arg(s + 1), .text = text});
    }
    return project;
}
