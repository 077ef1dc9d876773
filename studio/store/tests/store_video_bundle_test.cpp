/*
 * Renders audiogram videos from exported audio and packs whole projects into creator bundles, then
 * inspects the resulting files with a media probe. Both operations return a future, so the tests
 * can look at the store or act on it between the start and await. Success is checked in three
 * places: the folder on disk, the export record in memory and in the stored workspace, and the
 * notice shown. An audiogram leaves exporting() false, whereas a bundle holds it true until it
 * ends.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include "export_fixture.h"

namespace {

using namespace Qt::Literals::StringLiterals;

// Supplies the two starting points used below, a store with one finished export and a project
// whose name cannot serve as a file name, and one check for the properties shared by the videos.
class StoreVideoBundleTest : public ExportFixture {
protected:
    // A store whose first take was exported as Intro.mp3; the record's id.
    std::pair<std::unique_ptr<StudioStore>, QUuid> exportedIntro() {
        const Workspace w = story({{"Intro", 0.5}});
        auto store = storeOn(w);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so cannot be used in a function that returns one.
        EXPECT_TRUE(await(store->exportTake(w.projects[0].segments[0].takes[0], "Intro", "MP3", out("Intro.mp3"))));
        const QUuid id = store->workspace().exports.at(0).id;
        return {std::move(store), id};
    }
    // The project "a/b": Intro and Outro with takes of 0.5 s and a segment between them without one.
    Workspace slashProject() const {
        Workspace w = story({{"Intro", 0.5}, {"Middle", std::nullopt}, {"Outro", 0.5}});
        w.projects[0].name = "a/b";
        return w;
    }
    // Only the size varies with the aspect ratio. Codecs, sample rate and the single audio channel
    // must be the same for audiograms and bundles.
    static void expectVideo(const QString& file, int width, int height) {
        const MediaProbe video = probe(file);
        EXPECT_EQ(video.videoCodec, "h264");
        EXPECT_EQ(video.width, width);
        EXPECT_EQ(video.height, height);
        EXPECT_EQ(video.audioCodec, "aac");
        EXPECT_EQ(video.sampleRate, 48000);
        EXPECT_EQ(video.channels, 1);
    }
};

// The video's name comes from the audio file, not from the aspect ratio, so a render in another
// shape lands on the same path. The record then still names one video and the folder holds no
// second one.
TEST_F(StoreVideoBundleTest, IntroMp3GetsIntroAudiogramMp4BesideItAndASecondRenderReplacesIt) {
    auto [store, id] = exportedIntro();
    std::vector<double> fractions;
    bool onMainThread = true;
    const auto progress = [&](double f) {
        fractions.push_back(f);
        // Once false it stays false, so a single report from another thread is enough to fail the
        // test.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };

    QFuture<std::optional<QString>> rendering = store->generateAudiogram(id, AudiogramAspectRatio::square1x1, progress);
    EXPECT_FALSE(store->exporting());
    const std::optional<QString> video = await(rendering);

    ASSERT_EQ(video, out("Intro-audiogram.mp4"));
    expectVideo(*video, 720, 720);
    EXPECT_EQ(store->workspace().exports.at(0).videoPath, video);
    EXPECT_EQ(storedWorkspace().exports, store->workspace().exports);
    EXPECT_EQ(store->notice(), "Generated Audiogram Video: Intro-audiogram.mp4");
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_TRUE(onMainThread);

    // Rendered without a progress callback, which is optional. The new height of 1280 proves that
    // the file was really written again.
    EXPECT_EQ(await(store->generateAudiogram(id, AudiogramAspectRatio::portrait9x16)), video);
    expectVideo(*video, 720, 1280);
    EXPECT_EQ(store->workspace().exports.at(0).videoPath, video);
    EXPECT_EQ(entries(out()), (QStringList{"Intro-audiogram.mp4", "Intro.mp3", "Intro.srt", "Intro.vtt"}));
}

// The record is looked for again when the render ends. If it is gone by then, the video and the
// notice remain, but the record must not come back, in memory or on disk.
TEST_F(StoreVideoBundleTest, ARecordRemovedWhileItsVideoRendersStaysRemoved) {
    auto [store, id] = exportedIntro();
    QFuture<std::optional<QString>> rendering = store->generateAudiogram(id, AudiogramAspectRatio::square1x1);
    store->removeExportRecord(id);

    EXPECT_EQ(await(rendering), out("Intro-audiogram.mp4"));
    EXPECT_TRUE(QFile::exists(out("Intro-audiogram.mp4")));
    EXPECT_EQ(store->notice(), "Generated Audiogram Video: Intro-audiogram.mp4");
    EXPECT_TRUE(store->workspace().exports.empty());
    EXPECT_TRUE(storedWorkspace().exports.empty());
}

TEST_F(StoreVideoBundleTest, AudiogramsOfNoAudioMakeNoVideo) {
    QFile notes(out("notes.wav"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("these are not samples") > 0);
    // Closing writes out the buffered text, so the renderer finds the full file and refuses it for
    // its content.
    notes.close();
    struct Case {
        const char* name;
        QString path;  // of the record; empty: no record with the id
        std::optional<QString> alertStart;
    };
    const Case cases[] = {
        {"an unknown id", "", std::nullopt},
        {"a folder: a separate export or a bundle", out(), "Audio file not found."},
        {"a file that is gone", out("gone.wav"), "Audio file not found."},
        {"audio the renderer refuses", out("notes.wav"), "Failed to create audiogram video: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w = story({{"Intro", 0.5}});
        const ExportRecord record{.name = "Record", .path = c.path};
        // With an empty path the record is never stored, so its id is unknown to the store.
        if (!c.path.isEmpty()) w.exports = {record};
        const auto store = storeOn(w);

        EXPECT_EQ(await(store->generateAudiogram(record.id, AudiogramAspectRatio::square1x1)), std::nullopt);

        // Needed beside the prefix check: every string starts with an empty one, so an unwanted
        // alert for the unknown id would otherwise pass.
        EXPECT_EQ(store->alert().has_value(), c.alertStart.has_value());
        EXPECT_TRUE(store->alert().value_or("").startsWith(c.alertStart.value_or("")))
            << store->alert().value_or("").toStdString();
        EXPECT_EQ(store->workspace().exports, w.exports);
        // No half-made video may be left behind, even after the renderer has been started.
        EXPECT_EQ(entries(out()), QStringList{"notes.wav"});
    }
}

// Follows a full bundle with background music from start to record. The slash becomes a dash in
// the file names, while the record keeps "a/b" as its name.
TEST_F(StoreVideoBundleTest, TheBundleOfProjectABHoldsItsVoiceoverSubtitlesAndVideo) {
    Workspace w = slashProject();
    w.projects[0].bgmPath = fileOf(toneTake(0.3));
    const auto store = storeOn(w);
    // Connected before the export starts, so the change to true is seen as well. The refused
    // second export must add no entry of its own.
    const auto exporting = watchExporting(*store);
    const QString folder = out("deep/bundle");

    const QFuture<bool> bundled = store->exportCreatorBundle(folder);
    // It holds the quit back as any export does, and a second export waits for it.
    EXPECT_TRUE(store->exporting());
    EXPECT_FALSE(await(store->exportCreatorBundle(out("second"))));
    EXPECT_FALSE(QFile::exists(out("second")));
    ASSERT_TRUE(await(bundled));

    EXPECT_EQ(entries(folder), (QStringList{"a-b-audiogram.mp4", "a-b.mp3", "a-b.srt", "a-b.vtt"}));
    const MediaProbe voiceover = probe(folder + "/a-b.mp3");
    EXPECT_EQ(voiceover.audioCodec, "mp3");
    EXPECT_EQ(voiceover.sampleRate, 48000);
    EXPECT_EQ(voiceover.channels, 1);
    // 0.5 s of Intro, a pause of 0.25 s and 0.5 s of Outro. The segment without a take adds
    // nothing, and the 0.3 s of music does not change the length.
    EXPECT_NEAR(voiceover.seconds, 1.25, 0.001);
    expectVideo(folder + "/a-b-audiogram.mp4", 1280, 720);
    const QString cues = u"1\n00:00:00,000 --> 00:00:00,500\nIntro text.\n\n"
                         "2\n00:00:00,750 --> 00:00:01,250\nOutro text.\n"_s;
    EXPECT_EQ(fileBytes(folder + "/a-b.srt"), cues);
    // The texts hold no commas, so the replacement reaches only the time stamps, turning
    // 00:00:00,500 into 00:00:00.500.
    EXPECT_EQ(fileBytes(folder + "/a-b.vtt"), "WEBVTT\n\n" + QString(cues).replace(u',', u'.'));
    QStringList steps = entries(libraryRoot() + "/Exports");
    // The working files are named after a fresh id, which is cut off here to leave the fixed
    // endings. Sorting comes afterwards, because the ids decided the order before.
    steps.replaceInStrings(QRegularExpression("^[0-9A-F-]{36}"), "");
    steps.sort();
    EXPECT_EQ(steps, (QStringList{"-mixed.wav", ".wav"}));

    // The id is made by the store and has to be read back; the other listed values are fixed. The
    // count is 2 because the segment without a take is left out.
    const ExportRecord expected{.id = store->workspace().exports.at(0).id,
                                .created = *fakes.now,
                                .name = "a/b (Creator Bundle)",
                                .format = "BUNDLE",
                                .path = folder,
                                .segments = 2,
                                .srtPath = folder + "/a-b.srt",
                                .vttPath = folder + "/a-b.vtt",
                                .videoPath = folder + "/a-b-audiogram.mp4"};
    EXPECT_EQ(store->workspace().exports, std::vector{expected});
    EXPECT_EQ(storedWorkspace().exports, store->workspace().exports);
    EXPECT_EQ(store->notice(), "Exported the creator bundle with MP3, subtitles and the waveform video.");
    EXPECT_EQ(store->page(), AppPage::exports);
    EXPECT_EQ(*exporting, (std::vector<bool>{true, false}));
}

// Once the MP3 is written there is a bundle; its record and notice tell what else it holds.
TEST_F(StoreVideoBundleTest, ABundleWhoseVideoOrSubtitlesFailedSaysSo) {
    struct Case {
        const char* name;
        QString blocked;  // a folder stands where this file would go
        bool video;
        bool srt;
        QString notice;
    };
    const Case cases[] = {
        {"the video", "a-b-audiogram.mp4", false, true,
         "Exported the creator bundle with MP3 and subtitles; the waveform video could not be made."},
        {"the subtitles", "a-b.srt", true, false,
         "Exported the creator bundle with MP3 and the waveform video. Subtitles could not be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = out(c.blocked);
        // A file cannot be written where a folder of the same name stands, so exactly one part of
        // the bundle fails. Each case exports into its own folder.
        QDir().mkpath(folder + "/" + c.blocked);
        const auto store = storeOn(slashProject());

        ASSERT_TRUE(await(store->exportCreatorBundle(folder)));

        const ExportRecord& record = store->workspace().exports.at(0);
        EXPECT_EQ(record.videoPath.has_value(), c.video);
        EXPECT_EQ(record.srtPath.has_value(), c.srt);
        // The two subtitle files are saved independently: with the .srt blocked, the .vtt is still
        // written and recorded.
        EXPECT_EQ(record.vttPath, folder + "/a-b.vtt");
        EXPECT_EQ(store->notice(), c.notice);
        EXPECT_EQ(store->page(), AppPage::exports);
    }
}

// Four refusals that return false and add no record where that is checked. The first two raise an
// alert of their own; the last two stop before the folder is made.
TEST_F(StoreVideoBundleTest, NoBundleWithoutTakesAProjectOrWrites) {
    Workspace takeless = slashProject();
    // The takes stay in the project; without a selection they do not count as ready for export.
    for (Segment& s : takeless.projects[0].segments) s.selectedTakeID.reset();
    const auto store = storeOn(takeless);
    EXPECT_FALSE(await(store->exportCreatorBundle(out("deep/empty"))));
    EXPECT_EQ(store->alert(), "No audio takes ready in this project to export.");
    // The folder is created before the takes are gathered, so an empty one remains after this
    // failure.
    EXPECT_TRUE(QDir(out("deep/empty")).exists());
    EXPECT_TRUE(entries(out("deep/empty")).isEmpty());
    EXPECT_TRUE(store->workspace().exports.empty());

    const QString blocked = out("file");
    QFile(blocked).open(QIODevice::WriteOnly);
    EXPECT_FALSE(await(store->exportCreatorBundle(blocked + "/bundle")));
    EXPECT_EQ(store->alert(), "Creator Bundle export failed: Could not create " + blocked + "/bundle: Not a directory");
    // A failed export has to release the flag, or later exports would be refused.
    EXPECT_FALSE(store->exporting());

    for (const bool readOnly : {true, false}) {
        const auto refused = storeOn(slashProject(), readOnly);
        // Clearing the selected project needs a store that accepts edits, so it is done only in
        // the writable case.
        if (!readOnly) refused->editWorkspace([](Workspace& w) { w.selectedProject.reset(); });
        EXPECT_FALSE(await(refused->exportCreatorBundle(out("refused"))));
        EXPECT_EQ(refused->alert().has_value(), readOnly) << "only the read-only start-up's own alert";
        EXPECT_FALSE(QFile::exists(out("refused")));
    }
}

}  // namespace
