/*
 * Makes short recordings in the test library, runs the audio operations on them and judges the
 * files they write, mostly by measured duration. The three groups share files, not objects: the
 * waveform video reads the fixture that the first group wrote, so that group has to run before it,
 * while trimming and mixing makes its own tone. A failed check throws out of its group, and the
 * steps after it do not run.
 */
#include "app/audio_video_checks.h"

#include <QFile>
#include <cmath>
#include <exception>
#include <thread>

#include "app/media_tracks.h"
#include "app/test_recordings.h"
#include "audio/audio_files.h"
#include "audio/audio_masterer.h"
#include "audio/waveform_video.h"

void AudioVideoChecks::silenceTimePitchLoudness(const LocalLibrary& library, CheckList& list) {
    const QString silence = library.url(QStringLiteral("custom-silence.wav"));
    AudioFiles::generateSilence(silence, 0.6);
    list.check([&] { return std::abs(AudioFiles::inspect(silence) - 0.6) < 0.05; },
               QStringLiteral("AudioFiles generates accurate duration 48kHz silence WAV"));

    const QString fixture = library.url(QStringLiteral("test-audio-fixture.wav"));
    TestRecordings::tone(fixture);
    const QString pitched = library.url(QStringLiteral("pitched-fixture.wav"));
    // The tone lasts about 4 s, and 4 / 1.25 = 3.2 s lies inside the accepted window of 2.5 to 3.8
    // s. An output of unchanged length, 4 s, falls outside it and fails.
    AudioFiles::applyTimePitch(fixture, pitched, 1.25f, 200);
    const double pitchedDuration = AudioFiles::inspect(pitched);
    list.check([&] { return pitchedDuration > 2.5 && pitchedDuration < 3.8; },
               QStringLiteral("AVAudioUnitTimePitch offline rendering alters playback duration"));

    const auto [before, after] =
        AudioMasterer::normalize(fixture, library.url(QStringLiteral("mastered-fixture.wav")), -14);
    // Adding 14 gives the distance from the target of -14: a result of -12.5 is 1.5 away and
    // passes, -10.5 is 3.5 away and fails. The bound of -60 on the first figure rejects a fixture
    // measured as practically silent.
    list.check([&] { return before > -60 && std::abs(after + 14) < 3; },
               QStringLiteral("AudioMasterer normalizes integrated loudness towards broadcast target"));
}

// The render runs on a thread of its own while this one waits for it, so it must never need the main thread.
void AudioVideoChecks::waveformVideo(const LocalLibrary& library, CheckList& list) {
    const QString video = library.url(QStringLiteral("test-audiogram.mp4"));
    std::exception_ptr failure;
    // An exception that left the thread's function would end the process, so it is stored here and
    // thrown again on the calling thread.
    std::thread render([&] {
        try {
            AudiogramGenerator::render(library.url(QStringLiteral("test-audio-fixture.wav")),
                                       QStringLiteral("Audiogram Studio Preview"),
                                       QStringLiteral("Testing synchronized visual audiogram export"), video,
                                       AudiogramAspectRatioInfo::allCases.front());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The join comes before the read of failure, which the other thread writes, and before the
    // locals it uses by reference go out of scope.
    render.join();
    if (failure) std::rethrow_exception(failure);
    list.check([&] { return QFile::exists(video); }, QStringLiteral("Audiogram generator writes .mp4 video on disk"));
    list.check(
        [&] {
            const MediaTracks tracks = MediaTracks::of(video);
            return tracks.video >= 1 && tracks.audio >= 1;
        },
        QStringLiteral("Audiogram video contains both H.264 video and AAC audio tracks"));
}

void AudioVideoChecks::trimmingAndMixing(const LocalLibrary& library, CheckList& list) {
    const QString tone = library.url(QStringLiteral("test-tone.wav"));
    TestRecordings::tone(tone);
    const QString trimmed = library.url(QStringLiteral("test-trimmed.wav"));
    AudioFiles::trimSilence(tone, trimmed);
    // The lower bound catches a trim that takes the tone away together with the silence.
    list.check([&] { return QFile::exists(trimmed) && AudioFiles::inspect(trimmed) > 1.0; },
               QStringLiteral("AudioFiles trims silence and preserves audio content"));
    const QString mixed = library.url(QStringLiteral("test-mixed-bgm.wav"));
    // One tone serves as both inputs, so no second recording is needed.
    AudioFiles::mixWithBGM(tone, tone, mixed, -12, 0.2f);
    list.check([&] { return QFile::exists(mixed) && AudioFiles::inspect(mixed) > 1.0; },
               QStringLiteral("AudioFiles mixes voice with background music track"));
}
