/*
 * Builds the bundle in steps: the folder, the joined voiceover, the MP3, then the subtitles and
 * the video. A failure up to the MP3 returns an alert and nothing else. The video is rendered from
 * the finished MP3, so it has to follow it, and its failure only leaves that field empty. The MP3,
 * the subtitles and the video share one base path, made from the project's name.
 */
#include "store/creator_bundle.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "audio/audio_files.h"
#include "audio/waveform_video.h"
#include "model/safe_file_name.h"
#include "model/subtitle_generator.h"
#include "store/failure.h"
#include "store/joined_audio.h"
#include "store/video_caption.h"

namespace CreatorBundle {

namespace {

void makeFolder(const QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error) throw std::system_error(error, "Could not create " + folder.toStdString());
}

// Keeps the segments' order but skips those without a selected take, so the list can be shorter
// than the project.
QStringList takeFiles(const VoiceProject& project, const LocalLibrary& library) {
    QStringList files;
    for (const Segment& segment : project.segments) {
        if (const auto take = segment.selectedTake()) files << library.url(take->path);
    }
    return files;
}

// A render that returns without leaving a file at the target counts as no video, just like one
// that throws.
std::optional<QString> video(const QString& audio, const QString& to, const VoiceProject& project) {
    const auto failure = failureOf([&] {
        AudiogramGenerator::render(audio, project.name, videoCaption(project), to, AudiogramAspectRatio::landscape16x9);
    });
    if (failure || !QFileInfo(to).isFile()) return std::nullopt;
    return to;
}

}  // namespace

Outcome make(const QString& folder, const VoiceProject& project, const LocalLibrary& library) {
    const QString failed = QStringLiteral("Creator Bundle export failed: ");
    if (const auto failure = failureOf([&] { makeFolder(folder); })) return {.alert = failed + *failure};
    // The same condition as in takeFiles, so the count equals the number of files joined. The
    // folder has been created by now, and stays when the count is zero.
    const qint64 segments = std::count_if(project.segments.begin(), project.segments.end(),
                                          [](const Segment& s) { return s.selectedTake().has_value(); });
    if (segments == 0) return {.alert = QStringLiteral("No audio takes ready in this project to export.")};

    const QString base = folder + u'/' + safeFileName(project.name);
    const QString mp3 = base + QStringLiteral(".mp3");
    const auto failure = failureOf([&] {
        const QString voiceover =
            JoinedAudio::make(takeFiles(project, library), project, library.url(QStringLiteral("Exports")),
                              QStringLiteral("-mixed.wav"));
        AudioFiles::mp3(voiceover, mp3);
    });
    if (failure) return {.alert = failed + *failure};
    // The initialisers run from top to bottom: the subtitles are written before the video is
    // rendered.
    return {
        .segments = segments,
        .subtitles = SubtitleFiles::write(base, SubtitleGenerator::cues(project)),
        .video = video(mp3, base + QStringLiteral("-audiogram.mp4"), project),
    };
}

}  // namespace CreatorBundle
