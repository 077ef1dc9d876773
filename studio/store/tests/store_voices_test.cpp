/*
 * Checks how a store turns a recording into a voice profile and how it removes one again. The
 * tests open a store on a prepared workspace, act on it, and then compare its state in memory with
 * the workspace saved on disk and with the files in the Voices folder. An import answers through a
 * QFuture whose outcome is applied on the event loop, so tests that expect an outcome keep that
 * loop running while they wait. Table-driven tests open a fresh store for each row.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <cmath>
#include <numbers>

#include "audio/audio_file_reader.h"
#include "audio/audio_file_writer.h"
#include "editing_fixture.h"

namespace {

class StoreVoicesTest : public EditingFixture {
protected:
    // P selected and Q, both without a voice.
    Workspace twoProjects() const {
        Workspace w;
        w.projects = {projectWith("P", 1), projectWith("Q", 1)};
        w.selectedProject = w.projects[0].id;
        return w;
    }
    // A 44.1 kHz stereo recording of a 220 Hz tone at the given amplitude (0: digital silence).
    QString recording(const QString& name, double seconds, float amplitude = 0.3f) const {
        const QString file = path(name);
        // The product is truncated to whole frames: 4 seconds give 176,400 and 12 seconds give
        // 529,200.
        const auto frames = std::size_t(seconds * 44100);
        auto buffer = AudioBuffer::make(44100, 2, frames);
        for (std::size_t i = 0; i < frames; ++i) {
            // The phase is computed in double from the frame index, so rounding errors do not add
            // up over a long recording as they would in a running sum.
            const float s = amplitude * float(std::sin(2 * std::numbers::pi * 220 * double(i) / 44100));
            buffer->channels[0][i] = s;
            buffer->channels[1][i] = s;
        }
        AudioFileWriter writer(file, AudioFileSettings{.sampleRate = 44100, .channelCount = 2});
        writer.write(*buffer);
        writer.commit();
        return file;
    }
    // Gives bare file names without "Voices/". A folder that does not exist gives an empty list,
    // so the check also works when no import ever got that far.
    QStringList voiceFiles() const { return QDir(libraryRoot() + "/Voices").entryList(QDir::Files); }
    // Runs the event loop until the import ends; its result.
    static std::optional<bool> await(QFuture<bool> future) {
        // An import that is cancelled or takes more than 20 seconds gives nullopt, which equals
        // neither true nor false, so a hanging import cannot pass for a refused one. Cancellation
        // is checked before result() because a cancelled future has no result to give.
        if (!waitUntil([&] { return future.isFinished(); }, 20000) || future.isCanceled()) return std::nullopt;
        return future.result();
    }
};

// The refusal has to happen inside the call: the future is finished before the event loop has run,
// and importingChanged never fires. The rows also fix the order of the checks. A bad name or
// missing permission sets the alert even on a read-only store, while a read-only store with good
// input answers false without one.
TEST_F(StoreVoicesTest, AnImportWithoutPermissionOrNameOrOnAReadOnlyStoreIsRefusedAtOnce) {
    const QString source = recording("voice.wav", 4);
    struct Case {
        const char* name;
        QString profileName;
        bool permission;
        bool readOnly;
        std::optional<QString> alert;
    };
    const QString refusal = QStringLiteral("Enter a profile name and confirm permission before saving.");
    // The blank name mixes a space, a line break, a no-break space (U+00A0) and a tab, so trimming
    // plain spaces alone would let it through.
    const Case cases[] = {
        {"without permission", "Ann", false, false, refusal},
        {"with a blank name", QStringLiteral(" \n\u00A0\t"), true, false, refusal},
        {"read-only and blank: the name comes first", " ", true, true, refusal},
        {"read-only", "Ann", true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = storeOn(twoProjects(), c.readOnly);
        const Workspace before = store->workspace();
        // Comparing raw bytes also catches a rewrite that would load as an equal workspace.
        const QByteArray bytes = workspaceBytes();
        // Clears whatever opening the store may have left, so an alert seen below comes from the
        // import.
        store->dismissAlert();
        int importing = 0;
        QObject::connect(store.get(), &StudioStore::importingChanged, [&] { ++importing; });

        const QFuture<bool> result = store->importVoice(source, c.profileName, "", c.permission);

        EXPECT_TRUE(result.isFinished());
        EXPECT_EQ(await(result), false);
        EXPECT_EQ(store->alert(), c.alert);
        EXPECT_EQ(importing, 0);
        EXPECT_EQ(store->workspace(), before);
        EXPECT_EQ(workspaceBytes(), bytes);
        EXPECT_TRUE(voiceFiles().empty());
    }
}

// Names and transcripts are cut by user-perceived characters: "é" written as "e" and a combining accent is one.
TEST_F(StoreVoicesTest, AnImportPreparesAReferenceOfItsOwnNameAndGivesTheVoiceToTheProjectSelectedAtTheEnd) {
    const QString e = QStringLiteral("e\u0301");
    // Two spaces and 98 accented letters are 100 characters but 198 UTF-16 units. The expected
    // name keeps 2 + 78 = 80 characters, so leading spaces count towards the limit and stay. A cut
    // by units would keep far fewer letters and could split an accent from its "e".
    const QString name = "  " + e.repeated(98);
    // 2,500 characters are 5,000 UTF-16 units; the first 2,000 characters are expected to remain.
    const QString transcript = e.repeated(2500);
    const Workspace w = twoProjects();
    const auto store = storeOn(w);

    const QFuture<bool> result = store->importVoice(recording("voice.wav", 12), name, transcript, true);
    EXPECT_TRUE(store->importing());
    // Moves the selection from P to Q while the import is under way. Q must then receive the voice
    // and P must stay exactly as it was.
    store->selectProject(w.projects[1].id);

    // A failed or unfinished import stops the test here, before voices[0] is read below.
    ASSERT_EQ(await(result), true);
    EXPECT_FALSE(store->importing());
    ASSERT_EQ(store->workspace().voices.size(), 1u);
    const VoiceProfile& voice = store->workspace().voices[0];
    EXPECT_EQ(voice.name, "  " + e.repeated(78));
    EXPECT_EQ(voice.transcript, e.repeated(2000));
    EXPECT_EQ(voice.created, *fakes.now);
    EXPECT_TRUE(voice.permissionConfirmed);
    EXPECT_EQ(voice.permissionDate, *fakes.now);
    // The reference is "Voices/", an upper-case UUID and ".wav". The UUID is captured so that it
    // can be compared with the profile's id: the file has to carry a name of its own.
    const QRegularExpression form(QStringLiteral("^Voices/([0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})\\.wav$"));
    const QRegularExpressionMatch match = form.match(voice.reference);
    ASSERT_TRUE(match.hasMatch()) << voice.reference.toStdString();
    EXPECT_NE(QUuid::fromString(match.captured(1)), voice.id);
    // "Voices/" is seven characters long, so mid(7) leaves the bare name that voiceFiles() gives.
    // Comparing the whole list also shows that no temporary file stayed behind.
    EXPECT_EQ(voiceFiles(), QStringList{voice.reference.mid(7)});

    AudioFileReader reference(library().url(voice.reference));
    EXPECT_EQ(reference.settings(), (AudioFileSettings{.sampleRate = 16000, .channelCount = 1}));
    // The stereo source of 529,200 frames at 44.1 kHz becomes mono at 16 kHz: 12 × 16,000 =
    // 192,000 frames, which is exactly the 12 seconds the profile states.
    EXPECT_EQ(reference.length(), 12u * 16000);
    EXPECT_DOUBLE_EQ(voice.duration, 12.0);

    EXPECT_EQ(store->workspace().projects[0], w.projects[0]);
    EXPECT_EQ(store->workspace().projects[1].voiceID, voice.id);
    EXPECT_EQ(store->workspace().projects[1].modified, *fakes.now);
    EXPECT_EQ(store->notice(), QStringLiteral("Voice profile saved locally. No training or cloud upload was needed."));
    // The save is a step of its own after the import's answer, so saving() is checked once the
    // pending writes are done.
    waitForSaves();
    EXPECT_FALSE(store->saving());
    EXPECT_EQ(storedWorkspace(), store->workspace());
}

// Name and permission are valid in each row, so the recording itself is the reason for the
// refusal. The import has to end with importing() false again and leave nothing in memory, on disk
// or in the Voices folder.
TEST_F(StoreVoicesTest, ARecordingThePreparationRejectsGivesItsSentenceAndNoProfile) {
    struct Case {
        const char* name;
        QString source;
        QString alert;
    };
    // Each recording breaks one rule only: the silent one is 12 seconds long, well over the
    // minimum of 3, and the short one has the normal amplitude.
    const Case cases[] = {
        {"silent", recording("silent.wav", 12, 0),
         "This reference is silent or too quiet. Please record again closer to the microphone."},
        {"too short", recording("short.wav", 2),
         "Record at least 3 seconds. A clean 10–30 second reference works best."},
        {"missing", path("missing.wav"), "Could not open " + path("missing.wav") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto store = storeOn(twoProjects());
        const Workspace before = store->workspace();

        EXPECT_EQ(await(store->importVoice(c.source, "Ann", "", true)), false);

        EXPECT_EQ(store->alert(), c.alert);
        EXPECT_FALSE(store->importing());
        EXPECT_EQ(store->workspace(), before);
        EXPECT_EQ(storedWorkspace(), before);
        EXPECT_TRUE(voiceFiles().empty());
    }
}

// Each import's outcome is applied on its own turn of the event loop, so with one shared flag the first to end
// would clear it while the second had not yet recorded its profile.
TEST_F(StoreVoicesTest, ImportingStaysTrueUntilTheLastOfTwoOverlappingImportsEnds) {
    const auto store = storeOn(twoProjects());
    const QString source = recording("voice.wav", 4);
    std::vector<std::pair<bool, std::size_t>> changes;  // importing, and the profiles recorded by then
    QObject::connect(store.get(), &StudioStore::importingChanged,
                     [&] { changes.emplace_back(store->importing(), store->workspace().voices.size()); });

    const QFuture<bool> first = store->importVoice(source, "Ann", "", true);
    const QFuture<bool> second = store->importVoice(source, "Bo", "", true);

    EXPECT_EQ(await(first), true);
    EXPECT_EQ(await(second), true);
    using Changes = decltype(changes);
    // Exactly two signals are expected: true when the first import starts, with no profile yet,
    // and false once both profiles are recorded. The start of the second import changes nothing
    // and so adds no entry. An early clear would show up as {false, 1}.
    EXPECT_EQ(changes, (Changes{{true, 0}, {false, 2}}));
    // The same source imported twice gives two reference files, so neither profile depends on the
    // other's.
    EXPECT_EQ(voiceFiles().size(), 2u);
}

// The caller's future has to finish even though the store is gone, or whoever waits for it would
// hang. Waiting for the thread pool lets the work end, and processEvents() then delivers anything
// still queued, which must no longer reach the destroyed store.
TEST_F(StoreVoicesTest, AStoreGoingWhileAnImportRunsAnswersFalseAndHearsNothing) {
    auto store = storeOn(twoProjects());
    const QFuture<bool> result = store->importVoice(recording("voice.wav", 4), "Ann", "", true);

    store.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    // result() blocks on an unfinished future, so this has to be an assertion that ends the test.
    ASSERT_TRUE(result.isFinished());
    EXPECT_FALSE(result.result());
    // The workspace can still be read here because the fixture skips destroyed stores when it
    // waits for saves.
    EXPECT_TRUE(storedWorkspace().voices.empty());
}

// Only queued and running jobs block a removal; completed and failed ones do not. A reference that
// is already gone does not stop it either, but one that cannot be moved to the Trash does, and the
// profile then stays along with its file. The read-only store does nothing and sets neither a
// notice nor an alert.
TEST_F(StoreVoicesTest, RemovingAVoiceTrashesItsReferenceUnlessItIsGoneAndFreesItsProjects) {
    enum class File { present, gone, trashBlocked };
    struct Case {
        const char* name;
        std::optional<JobStatus> job;  // a job of the voice
        File file;
        bool readOnly;
        bool removed;
        std::optional<QString> notice;
        std::optional<QString> alert;
    };
    const QString moved = QStringLiteral("Reference moved to Trash. Earlier generated takes are preserved.");
    const QString busy = QStringLiteral("Finish or cancel this voice’s pending jobs before removing it.");
    const Case cases[] = {
        {"finished jobs only", JobStatus::completed, File::present, false, true, moved, std::nullopt},
        {"a failed job", JobStatus::failed, File::present, false, true, moved, std::nullopt},
        {"a queued job", JobStatus::queued, File::present, false, false, std::nullopt, busy},
        {"a running job", JobStatus::running, File::present, false, false, std::nullopt, busy},
        {"the file already gone", std::nullopt, File::gone, false, true,
         QStringLiteral("Voice profile removed. Earlier generated takes are preserved."), std::nullopt},
        {"a Trash that cannot take it", std::nullopt, File::trashBlocked, false, false, std::nullopt,
         QStringLiteral("Could not move the voice reference to the Trash: Not a directory")},
        {"a read-only store", std::nullopt, File::present, true, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one Trash, so it is emptied to let trashed() show this row's file alone.
        emptyTrash();
        Workspace w = twoProjects();
        const VoiceProfile voice{.name = "Ann", .reference = "Voices/ANN.wav"};
        const VoiceProfile other{.name = "Bo", .reference = "Voices/BO.wav"};
        w.voices = {voice, other};
        const QString file = library().url(voice.reference);
        // An empty file is enough, since the test looks at where it ends up and not at its
        // content.
        QFile(file).open(QIODevice::WriteOnly);
        if (c.file == File::gone) QFile::remove(file);
        w.projects[0].voiceID = voice.id;
        w.projects[1].voiceID = other.id;
        // A take made with the voice. The expected workspace below still contains it: removing a
        // voice clears the project's choice but not the audio already generated.
        w.projects[0].segments[0].takes = {AudioTake{.voiceID = voice.id}};
        const auto store = storeOn(w, c.readOnly);
        // Jobs active at the start would be marked interrupted.
        if (c.job) {
            store->editWorkspace([&](Workspace& w) {
                w.jobs = {VoiceJob{.projectID = w.projects[0].id,
                                   .segmentID = w.projects[0].segments[0].id,
                                   .voiceID = voice.id,
                                   .status = *c.job}};
            });
        }
        // A plain file named "files" takes the place of the folder the Trash keeps its items in,
        // so the move fails with the "Not a directory" of the expected alert.
        if (c.file == File::trashBlocked) {
            const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
            QDir().mkpath(trash);
            QFile(trash + "/files").open(QIODevice::WriteOnly);
        }
        // Taken after the job was added, so the comparison covers only what removeVoice() changes.
        const Workspace before = store->workspace();
        const QByteArray bytes = workspaceBytes();
        store->dismissAlert();

        store->removeVoice(voice.id);

        EXPECT_EQ(store->alert(), c.alert);
        EXPECT_EQ(store->notice(), c.notice);
        if (!c.removed) {
            EXPECT_EQ(store->workspace(), before);
            EXPECT_EQ(workspaceBytes(), bytes);
            EXPECT_TRUE(QFile::exists(file));
            continue;
        }
        // Built from the state before the removal with just two edits, so any other change fails
        // the comparison. Q keeps its voice, Bo.
        Workspace expected = before;
        expected.voices = {other};
        expected.projects[0].voiceID.reset();
        EXPECT_EQ(store->workspace(), expected);
        EXPECT_EQ(storedWorkspace(), expected);
        // The set holds the original path of each trashed file. It is empty in the row where the
        // file was gone beforehand.
        EXPECT_EQ(trashed(), c.file == File::present ? std::set<QString>{file} : std::set<QString>{});
    }
}

}  // namespace
