/*
 * Checks exporting from the store: one take, or a project as a joined file, the selected segment
 * or separate numbered files, together with subtitles and a record in the workspace. An export
 * hands back a future while the store reports that it is exporting; once the future is done, the
 * tests compare the files, the record, the notice or alert and the saved workspace. Refusals and
 * failures must leave the destination and the saved workspace as they were. Most tests are tables
 * whose cases each open a store on a freshly built workspace and an emptied export folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

#include "audio/audio_files.h"
#include "export_fixture.h"

namespace {

using namespace Qt::Literals::StringLiterals;

class StoreExportsTest : public ExportFixture {
protected:
    // Intro 0.5 s, Intro 0.25 s and Outro 0.5 s, each with its selected take.
    Workspace threeParts() const { return story({{"Intro", 0.5}, {"Intro", 0.25}, {"Outro", 0.5}}); }

    // The reference points into the workspace passed in, so that workspace must outlive it.
    static const AudioTake& takeOf(const Workspace& w, int segment) {
        return w.projects[0].segments[segment].takes.front();
    }
    // The takes of those segments joined as the exports join them, with the project's pause.
    QByteArray joinedBytes(const Workspace& w, const std::vector<int>& segments) const {
        // Files are joined in the order of the given indices, which lets a case ask for a single
        // segment, such as {1}, as well as the whole project.
        QStringList files;
        for (int s : segments) files << fileOf(takeOf(w, s));
        AudioFiles::join(files, path("reference.wav"), w.projects[0].pause);
        return fileBytes(path("reference.wav"));
    }
    QStringList libraryExports() const { return entries(libraryRoot() + "/Exports"); }
};

TEST_F(StoreExportsTest, ATakeExportWritesTheAudioAndOneCueOfTheTakesWording) {
    struct Case {
        const char* name;
        QString format;
        QString file;
        bool existing;
    };
    // The format is compared exactly: "mp3" in small letters takes the copying path, so Take.mp3
    // then holds the take's WAV bytes. Take.final.mp3 shows that only the last suffix is cut for
    // the subtitles, giving Take.final.srt.
    const Case cases[] = {
        {"WAV copies the take", "WAV", "Take.wav", false},
        {"MP3 encodes", "MP3", "Take.mp3", false},
        {"only the exact MP3 encodes", "mp3", "Take.mp3", false},
        {"an existing file is replaced", "MP3", "Take.final.mp3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        Workspace w = story({{"Intro", 0.5}});
        AudioTake& take = w.projects[0].segments[0].takes[0];
        // The two wordings differ on purpose. The cue must show the source text, "you & me", and
        // not the spoken text, "yoo & mee".
        take.sourceText = u"I <3 [pause 1s] you & me"_s;
        take.text = u"I <3 [pause 1s] yoo & mee"_s;
        const QString destination = out(c.file);
        if (c.existing) QFile(destination).open(QIODevice::WriteOnly);
        const auto store = storeOn(w);
        const auto exporting = watchExporting(*store);

        QFuture<bool> done = store->exportTake(take, "Intro Take 1", c.format, destination);
        // True as soon as the call returns, before the test waits for the work.
        EXPECT_TRUE(store->exporting());

        ASSERT_TRUE(await(done));
        EXPECT_FALSE(store->exporting());
        EXPECT_EQ(*exporting, (std::vector{true, false}));
        const QString base = out(QFileInfo(c.file).completeBaseName());
        QStringList written = {QFileInfo(base).fileName() + ".srt", QFileInfo(base).fileName() + ".vtt", c.file};
        written.sort();
        EXPECT_EQ(entries(out()), written);
        if (c.format == "MP3") {
            const MediaProbe audio = probe(destination);
            EXPECT_EQ(audio.audioCodec, "mp3");
            EXPECT_EQ(audio.sampleRate, 48000);
            EXPECT_EQ(audio.channels, 1);
            // Within a millisecond of the take's half second, so padding added by the encoder
            // would show up here.
            EXPECT_NEAR(audio.seconds, 0.5, 0.001);
        } else {
            EXPECT_EQ(fileBytes(destination), fileBytes(fileOf(take)));
        }
        // The pause marker turns into one space between the two already around it, hence three
        // spaces. SRT keeps < and & as they are, while VTT needs them escaped and writes the
        // milliseconds after a dot.
        EXPECT_EQ(fileBytes(base + ".srt"), "1\n00:00:00,000 --> 00:00:00,500\nI <3   you & me\n");
        EXPECT_EQ(fileBytes(base + ".vtt"), "WEBVTT\n\n1\n00:00:00.000 --> 00:00:00.500\nI &lt;3   you &amp; me\n");
        // The id is made during the export, so it is taken from the actual record; the other
        // fields are set by hand.
        const ExportRecord expected{.id = store->workspace().exports.at(0).id,
                                    .created = *fakes.now,
                                    .name = c.file,
                                    .format = c.format,
                                    .path = destination,
                                    .segments = 1,
                                    .srtPath = base + ".srt",
                                    .vttPath = base + ".vtt"};
        EXPECT_EQ(store->workspace().exports, std::vector{expected});
        EXPECT_EQ(storedWorkspace().exports, store->workspace().exports);
        EXPECT_EQ(store->notice(), "Exported “Intro Take 1” as " + c.format + " with subtitles.");
        // Exporting a take leaves the page alone, whereas a project export switches to the exports
        // page.
        EXPECT_EQ(store->page(), AppPage::studio);
    }
}

TEST_F(StoreExportsTest, AFailedTakeExportLeavesNoFileAndNoRecord) {
    struct Case {
        const char* name;
        std::function<void(const QString& takeFile)> setUp;
        QString destination;
        QString alertStart;
        // Whether the export got as far as reporting itself as running. A missing take is refused
        // beforehand, so no change is seen; the other two fail during the work and give true, then
        // false.
        bool started;
    };
    const Case cases[] = {
        {"the take's file is gone", [](const QString& f) { QFile::remove(f); }, "Take.wav",
         "This take’s audio file is missing.", false},
        {"the destination's folder is gone", [](const QString&) {}, "gone/Take.wav",
         "Export failed: Could not create a temporary file for ", true},
        {"a folder stands at the destination", [&](const QString&) { QDir().mkpath(out("Take.wav")); }, "Take.wav",
         "Export failed: Could not replace " + out("Take.wav") + ": Is a directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        const Workspace w = story({{"Intro", 0.5}});
        const AudioTake& take = takeOf(w, 0);
        c.setUp(fileOf(take));
        // Listed after the setup, so the folder standing in the way is counted. An equal list
        // afterwards also shows that no temporary file was left behind.
        const QStringList before = entries(out());
        const auto store = storeOn(w);
        const QByteArray stored = workspaceBytes();
        const auto exporting = watchExporting(*store);

        EXPECT_FALSE(await(store->exportTake(take, "Intro", "WAV", out(c.destination))));

        // Only the start is compared, since the message for the missing folder goes on with
        // details the case does not spell out.
        EXPECT_TRUE(store->alert().value_or("").startsWith(c.alertStart)) << store->alert().value_or("").toStdString();
        EXPECT_EQ(*exporting, (c.started ? std::vector{true, false} : std::vector<bool>{}));
        EXPECT_FALSE(store->exporting());
        EXPECT_EQ(entries(out()), before);
        EXPECT_TRUE(store->workspace().exports.empty());
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_EQ(workspaceBytes(), stored);
    }
}

TEST_F(StoreExportsTest, OneExportRunsAtATime) {
    const Workspace w = threeParts();
    const auto store = storeOn(w);
    QFuture<bool> first = store->exportTake(takeOf(w, 0), "Intro", "MP3", out("First.mp3"));
    ASSERT_TRUE(store->exporting());

    // Both kinds of export share one guard: while the first runs, a second take and a project are
    // turned away with false and no alert, and the running one carries on.
    EXPECT_FALSE(await(store->exportTake(takeOf(w, 1), "Intro", "WAV", out("Second.wav"))));
    EXPECT_FALSE(await(store->exportProject("joined", "WAV", out("Story.wav"))));
    EXPECT_EQ(store->alert(), std::nullopt);
    EXPECT_TRUE(store->exporting());

    EXPECT_TRUE(await(first));
    EXPECT_FALSE(store->exporting());
    EXPECT_TRUE(await(store->exportProject("joined", "WAV", out("Story.wav"))));
    EXPECT_EQ(entries(out()),
              (QStringList{"First.mp3", "First.srt", "First.vtt", "Story.srt", "Story.vtt", "Story.wav"}));
    ASSERT_EQ(store->workspace().exports.size(), 2u);
    // New records go to the front, so the later export comes first. Other tests rely on this when
    // they read the record at index 0.
    EXPECT_EQ(store->workspace().exports[0].name, "Story.wav");
    EXPECT_EQ(store->workspace().exports[1].name, "First.mp3");
}

// The work holds only copies: a store that goes meanwhile leaves the file written and hears nothing of it.
TEST_F(StoreExportsTest, AStoreThatGoesDuringAnExportOnlyDropsItsOutcome) {
    const Workspace w = threeParts();
    auto store = storeOn(w);
    QFuture<bool> done = store->exportTake(takeOf(w, 0), "Intro", "WAV", out("Take.wav"));
    store.reset();
    // False here does not mean the file failed: the audio is complete, but there was no store left
    // to take the outcome.
    EXPECT_FALSE(await(done));
    EXPECT_EQ(fileBytes(out("Take.wav")), fileBytes(fileOf(takeOf(w, 0))));
}

TEST_F(StoreExportsTest, ProjectExportsWriteTheirRangeAndItsSubtitles) {
    // The pause between segments is 0.25 s and shifts the later cues. The first part ends at 0.5,
    // the second runs from 0.75 to 1.0 and the third from 1.25 to 1.75.
    const QString three = u"1\n00:00:00,000 --> 00:00:00,500\nIntro text.\n\n"
                          "2\n00:00:00,750 --> 00:00:01,000\nIntro text.\n\n"
                          "3\n00:00:01,250 --> 00:00:01,750\nOutro text.\n"_s;
    // Cuts before the blank line that leads to cue 3; the added 1 keeps the newline that ends cue
    // 2.
    const QString two = three.left(three.indexOf(u"\n\n3"_s) + 1);
    struct Case {
        const char* name;
        QString range;
        QString format;
        QString destination;  // in the export folder; empty: the folder itself
        std::function<void(Workspace&)> setUp;
        bool readOnly;
        QStringList files;
        std::vector<std::pair<QString, std::vector<int>>> joins;  // a WAV file and the segments whose join it is
        qint64 segments;
        QString srt;
    };
    const auto none = [](Workspace&) {};
    // Clears the selection only. The take stays in the segment, which shows that exports go by the
    // selected take and not by what exists.
    const auto dropThirdTake = [](Workspace& w) { w.projects[0].segments[2].selectedTakeID.reset(); };
    // A selected segment is timed from zero, wherever it stands in the project. Separate files
    // still get one pair of subtitles, with cues timed as if the parts were joined. Their number
    // prefix keeps the two segments named Intro apart, and a segment without a selected take is
    // left out of the files, the cues and the count.
    const Case cases[] = {
        {"joined WAV", "joined", "WAV", "Story.wav", none, false, {"Story.srt", "Story.vtt", "Story.wav"},
         {{"Story.wav", {0, 1, 2}}}, 3, three},
        {"joined MP3", "joined", "MP3", "Story.mp3", none, false, {"Story.mp3", "Story.srt", "Story.vtt"}, {}, 3,
         three},
        {"selected: one segment and its one cue", "selected", "WAV", "Part.wav",
         [](Workspace& w) { w.selectedSegment = w.projects[0].segments[1].id; }, false,
         {"Part.srt", "Part.vtt", "Part.wav"}, {{"Part.wav", {1}}}, 1,
         "1\n00:00:00,000 --> 00:00:00,250\nIntro text.\n"},
        {"selected with a stale selection: the first segment", "selected", "WAV", "Part.wav",
         [](Workspace& w) { w.selectedSegment = QUuid::createUuid(); }, false, {"Part.srt", "Part.vtt", "Part.wav"},
         {{"Part.wav", {0}}}, 1, "1\n00:00:00,000 --> 00:00:00,500\nIntro text.\n"},
        {"separate: numbered files, same names apart", "separate", "WAV", "", none, false,
         {"01-Intro.wav", "02-Intro.wav", "03-Outro.wav", "subtitles.srt", "subtitles.vtt"},
         {{"01-Intro.wav", {0}}, {"02-Intro.wav", {1}}, {"03-Outro.wav", {2}}}, 3, three},
        {"separate lacking a take: the others", "separate", "MP3", "", dropThirdTake, false,
         {"01-Intro.mp3", "02-Intro.mp3", "subtitles.srt", "subtitles.vtt"}, {}, 2, two},
        {"a music file that is gone: no music", "joined", "WAV", "Story.wav",
         [&](Workspace& w) { w.projects[0].bgmPath = path("gone.wav"); }, false,
         {"Story.srt", "Story.vtt", "Story.wav"}, {{"Story.wav", {0, 1, 2}}}, 3, three},
        {"read-only: files but no save, nothing in the library", "joined", "WAV", "Story.wav", none, true,
         {"Story.srt", "Story.vtt", "Story.wav"}, {{"Story.wav", {0, 1, 2}}}, 3, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        Workspace w = threeParts();
        c.setUp(w);
        const auto store = storeOn(w, c.readOnly);
        // Both baselines are taken once the store is open, so whatever opening it writes is not
        // blamed on the export.
        const QByteArray stored = workspaceBytes();
        const QStringList exportsBefore = libraryExports();

        ASSERT_TRUE(await(store->exportProject(c.range, c.format, out(c.destination))));

        EXPECT_EQ(entries(out()), c.files);
        // WAV output is checked byte for byte against a join made by the test. MP3 cases list no
        // joins and are probed for codec, rate, channels and length instead.
        for (const auto& [file, segments] : c.joins)
            EXPECT_EQ(fileBytes(out(file)), joinedBytes(w, segments)) << file.toStdString();
        if (c.format == "MP3") {
            for (const QString& file : c.files.filter(".mp3")) {
                const MediaProbe audio = probe(out(file));
                EXPECT_EQ(audio.audioCodec, "mp3") << file.toStdString();
                EXPECT_EQ(audio.sampleRate, 48000) << file.toStdString();
                EXPECT_EQ(audio.channels, 1) << file.toStdString();
            }
            if (c.range == "joined") {
                // The three parts and two pauses: 0.5 + 0.25 + 0.25 + 0.25 + 0.5 = 1.75 s.
                EXPECT_NEAR(probe(out(c.destination)).seconds, 1.75, 0.001);
            }
        }
        const bool separate = c.range == "separate";
        const QString base = separate ? out("subtitles") : out(QFileInfo(c.destination).completeBaseName());
        EXPECT_EQ(fileBytes(base + ".srt"), c.srt);
        // Swapping commas for dots is enough to get the VTT text, because the cue texts hold no
        // comma and nothing that needs escaping.
        EXPECT_EQ(fileBytes(base + ".vtt"), "WEBVTT\n\n" + QString(c.srt).replace(u',', u'.'));
        const ExportRecord expected{.id = store->workspace().exports.at(0).id,
                                    .created = *fakes.now,
                                    .name = separate ? "Out" : c.destination,
                                    .format = c.format,
                                    .path = out(c.destination),
                                    .segments = c.segments,
                                    .srtPath = base + ".srt",
                                    .vttPath = base + ".vtt"};
        EXPECT_EQ(store->workspace().exports, std::vector{expected});
        // A read-only store still adds the record in memory, as the check above shows, but the
        // workspace file and the library's export folder must not change.
        if (c.readOnly) {
            EXPECT_EQ(workspaceBytes(), stored);
            EXPECT_EQ(libraryExports(), exportsBefore);
        } else {
            EXPECT_EQ(storedWorkspace().exports, store->workspace().exports);
        }
        EXPECT_EQ(store->notice(), QStringLiteral("Exported %1 segment(s) as ").arg(c.segments) + c.format +
                                       " with subtitles.");
        EXPECT_EQ(store->page(), AppPage::exports);
        EXPECT_FALSE(store->exporting());
    }
}

TEST_F(StoreExportsTest, RefusedOrFailedProjectExportsWriteNothing) {
    struct Case {
        const char* name;
        QString range;
        std::function<void(Workspace&)> setUp;
        QString alert;
        bool started;
    };
    // Builds a setup step that clears the selected take of the given segment.
    const auto takeless = [](int segment) {
        return [segment](Workspace& w) { w.projects[0].segments[segment].selectedTakeID.reset(); };
    };
    // A joined export needs a take for every segment, and separate files need at least one. The
    // first three cases are refused before work starts; the last two fail during it, so the store
    // reports running and then stops.
    const Case cases[] = {
        {"joined lacking a take", "joined", takeless(1), "A joined voiceover needs a selected take for every segment.",
         false},
        {"selected without a take", "selected",
         [](Workspace& w) {
             w.projects[0].segments[2].selectedTakeID.reset();
             w.selectedSegment = w.projects[0].segments[2].id;
         },
         "Generate and select an audio take before exporting.", false},
        {"no take at all", "separate",
         [](Workspace& w) {
             for (Segment& s : w.projects[0].segments) s.selectedTakeID.reset();
         },
         "Generate and select an audio take before exporting.", false},
        {"separate into a folder that holds its last file", "separate",
         [&](Workspace&) {
             // The clash is with the last of the three files. If it were noticed only on reaching
             // that file, 01 and 02 would already lie in the folder and the listing below would
             // differ.
             QFile old(out("03-Outro.wav"));
             old.open(QIODevice::WriteOnly);
             old.write("the user's file");
         },
         "Export failed: 03-Outro.wav already exists. Choose a new export folder to preserve existing files.", true},
        {"a take file that is gone", "joined", [&](Workspace& w) { QFile::remove(fileOf(takeOf(w, 2))); },
         "Export failed: Could not open <third take>: No such file or directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyOut();
        Workspace w = threeParts();
        c.setUp(w);
        const QStringList before = entries(out());
        const QByteArray oldFile = fileBytes(out("03-Outro.wav"));
        const auto store = storeOn(w);
        const QByteArray stored = workspaceBytes();
        const auto exporting = watchExporting(*store);

        const QString destination = c.range == "separate" ? out() : out("Story.wav");
        EXPECT_FALSE(await(store->exportProject(c.range, "WAV", destination)));

        // The path of the third take is known only once the workspace is built, so the table holds
        // a placeholder that is filled in here.
        EXPECT_EQ(store->alert(), QString(c.alert).replace("<third take>", fileOf(takeOf(w, 2))))
            << store->alert().value_or("").toStdString();
        EXPECT_EQ(*exporting, (c.started ? std::vector{true, false} : std::vector<bool>{}));
        EXPECT_EQ(entries(out()), before);
        // The listing compares names only; this shows that the file already there kept its
        // content.
        EXPECT_EQ(fileBytes(out("03-Outro.wav")), oldFile);
        EXPECT_TRUE(store->workspace().exports.empty());
        EXPECT_EQ(store->page(), AppPage::studio);
        EXPECT_EQ(workspaceBytes(), stored);
    }
    // Without a selected project there is nothing to export: the answer is false, with no alert.
    const auto unselected = storeOn(Workspace{});
    unselected->editWorkspace([](Workspace& w) { w.selectedProject.reset(); });
    EXPECT_FALSE(await(unselected->exportProject("joined", "WAV", out("Story.wav"))));
    EXPECT_EQ(unselected->alert(), std::nullopt);
}

// Trimming and music leave their steps in the library; the export is the last of them, copied byte for byte.
TEST_F(StoreExportsTest, TheJoinedVoiceoverIsTrimmedAndMixedInTheLibrary) {
    Workspace w = story({{"Intro", 0.5}, {"Outro", 0.5}});
    const AudioTake music = toneTake(0.3);
    w.projects[0].bgmPath = fileOf(music);
    w.projects[0].trimSilence = true;
    // A pause long enough that trimming it shows clearly in the length measured at the end.
    w.projects[0].pause = 1.5;
    const auto store = storeOn(w);

    ASSERT_TRUE(await(store->exportProject("joined", "WAV", out("Story.wav"))));

    const QStringList steps = libraryExports();
    // Must hold before going on, since the code below takes the front of a filtered list.
    ASSERT_EQ(steps.size(), 3) << steps.join(' ').toStdString();
    const QString uuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
    QStringList kinds;
    // Step names start with a random UUID. With that removed, the plain join, the trimmed file and
    // the mix with music can be told apart by their endings.
    for (const QString& step : steps) kinds << QString(step).remove(QRegularExpression("^" + uuid));
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{"-bgm.wav", "-trim.wav", ".wav"}));
    const QString mixed = libraryRoot() + "/Exports/" + steps.filter("-bgm.wav").front();
    EXPECT_EQ(fileBytes(out("Story.wav")), fileBytes(mixed));
    // Untrimmed, the voiceover would last 0.5 + 1.5 + 0.5 = 2.5 s. The limit is 2.0 s, so more
    // than half a second of the pause must be gone.
    EXPECT_LT(AudioFiles::inspect(mixed), 0.5 + 1.5 + 0.5 - 0.5) << "the pause was trimmed";
}

TEST_F(StoreExportsTest, SubtitlesThatCouldNotBeSavedAreNotRecorded) {
    const Workspace w = threeParts();
    const auto store = storeOn(w);
    // A folder at the subtitle's path makes writing it fail. The audio export still counts as
    // done, and only the subtitle that was written gets a path in the record.
    QDir().mkpath(out("Take.srt"));
    ASSERT_TRUE(await(store->exportTake(takeOf(w, 0), "Intro", "WAV", out("Take.wav"))));
    EXPECT_EQ(store->workspace().exports.at(0).srtPath, std::nullopt);
    EXPECT_EQ(store->workspace().exports.at(0).vttPath, out("Take.vtt"));
    EXPECT_EQ(store->notice(), "Exported “Intro” as WAV. Subtitles could not be saved.");

    // Also creates the Parts folder. Something standing at a subtitle path does not stop a
    // separate export, whereas an existing audio file of the same name does.
    QDir().mkpath(out("Parts/subtitles.vtt"));
    ASSERT_TRUE(await(store->exportProject("separate", "WAV", out("Parts"))));
    EXPECT_EQ(store->workspace().exports.at(0).srtPath, out("Parts/subtitles.srt"));
    EXPECT_EQ(store->workspace().exports.at(0).vttPath, std::nullopt);
    EXPECT_EQ(store->notice(), "Exported 3 segment(s) as WAV. Subtitles could not be saved.");
}

TEST_F(StoreExportsTest, RemovingARecordSavesAndLeavesItsFiles) {
    Workspace w = threeParts();
    const ExportRecord kept{.name = "Kept.wav", .path = out("Kept.wav")};
    const ExportRecord removed{.name = "Removed.wav", .path = out("Removed.wav")};
    // The kept record is listed on both sides of the removed one, so taking out a neighbour by
    // mistake would show.
    w.exports = {kept, removed, kept};
    QFile(removed.path).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        QUuid id;
        bool readOnly;
        std::vector<ExportRecord> left;
    };
    const Case cases[] = {
        {"a listed record", removed.id, false, {kept, kept}},
        {"an unknown id", QUuid::createUuid(), false, {kept, removed, kept}},
        {"read-only", removed.id, true, {kept, removed, kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = storeOn(w, c.readOnly);
        // With the file deleted, its return proves a save. Comparing bytes would not do for the
        // unknown id, where the list stays the same.
        QFile::remove(workspaceFile());

        store->removeExportRecord(c.id);

        EXPECT_EQ(store->workspace().exports, c.left);
        waitForSaves();
        EXPECT_EQ(QFile::exists(workspaceFile()), !c.readOnly) << "saved even when nothing matched";
        // Removing a record touches the list alone; the exported file belongs to the user and
        // stays on disk.
        EXPECT_TRUE(QFile::exists(removed.path));
    }
}

}  // namespace
