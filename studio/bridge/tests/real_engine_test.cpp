// The built tonewright with the tiny fixture models, driven through a whole job.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <mutex>

#include "audio/audio_files.h"
#include "bridge/file_digest.h"
#include "bridge/voice_engine.h"
#include "bridge_fixture.h"
#include "model/json_codec.h"

namespace {

#if defined(TONEWRIGHT) && defined(MAKE_TEST_MODELS)

// Installs the engine and the tiny model pair under the bundled names, with a table that matches them.
EngineAssets installTinyModels(const TempTree& tree) {
    // This folder is deleted when the function returns, so the models are copied out of it, not
    // linked.
    const QTemporaryDir made;
    EXPECT_EQ(QProcess::execute(MAKE_TEST_MODELS, {"--size", "tiny", "--out", made.path()}), 0);
    tree.linkEngine(TONEWRIGHT);
    EngineAssets assets(tree.resources());
    // Keeps the preferences file inside the test's own tree.
    assets.preferencesFile = tree.path() + QStringLiteral("/preferences.ini");
    // The order must match assets.models, because the loop pairs the two lists by index.
    const char* const madeNames[] = {"base.gguf", "acoustic.gguf"};
    for (size_t i = 0; i < assets.models.size(); ++i) {
        const QString path = tree.models() + u'/' + assets.models[i].fileName;
        EXPECT_TRUE(QFile::copy(made.path() + u'/' + QLatin1String(madeNames[i]), path));
        // Size and digest are taken from the copy just made, so that verify(true) in the test
        // finds files that agree with the table.
        assets.models[i].size = QFileInfo(path).size();
        assets.models[i].sha256 = FileDigest::sha256(path);
    }
    return assets;
}

TEST(RealEngine, GeneratesATakeFromTwoChunksAndAPause) {
    const TempTree tree;
    const EngineAssets assets = installTinyModels(tree);
    ASSERT_NO_THROW(assets.verify(true));

    const QTemporaryDir libraryDir;
    const LocalLibrary library(libraryDir.path());
    VoiceJob job;
    job.text = QStringLiteral("Hello there, this is the first part. [pause 0.4s] And here is the second one.");
    job.quality = Quality::quick;
    job.cpuThreads = 2;
    JobControl control;
    std::mutex lock;
    std::vector<GenerationUpdate> updates;
    const GenerationResult result =
        VoiceEngine::generate(job, library, assets, control, std::nullopt, [&](const GenerationUpdate& u) {
            // The lock allows updates to arrive on a different thread from the one that started
            // the job.
            const std::lock_guard guard(lock);
            updates.push_back(u);
        });

    const QString folder = library.url(QStringLiteral("Jobs/") + JsonForm::uuidString(job.id));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"engine.log", "request.json", "take.wav"}));
    // The pause gives 0.4 seconds, and each of the two parts must be longer than 0.1 or generate
    // would have rejected it as empty.
    EXPECT_GT(result.duration, 0.4 + 2 * 0.1);
    EXPECT_NEAR(AudioFiles::inspect(library.url(result.path)), result.duration, 1e-9);
    // The lengths of the two spoken chunks, without the pause tag. A part is counted when its
    // synthesis time was found in the log.
    EXPECT_EQ(result.characters, 36 + 27) << "both parts' synthesis showed in the log";
    EXPECT_GT(result.synthesisSeconds, 0);

    const QByteArray log = readAll(folder + QStringLiteral("/engine.log"));
    // The engine starts once for each spoken chunk; the pause is written without it.
    EXPECT_EQ(log.count("VoxCPM2Runtime: initialized"), 2);
    EXPECT_EQ(log.count("WAV saved: " + QFile::encodeName(folder)), 2);

    // The least a job of this shape reports: one start for each of two chunks, one pause and the
    // final update.
    ASSERT_GE(updates.size(), 4u);
    for (size_t i = 1; i < updates.size(); ++i) EXPECT_GE(updates[i].fraction, updates[i - 1].fraction) << i;
    EXPECT_GE(updates.back().fraction, 0.97);
    // The pause counts as a part, so two chunks and a pause make 3.
    EXPECT_EQ(updates.back().completedParts, 3);
}

#else

TEST(RealEngine, GeneratesATakeFromTwoChunksAndAPause) { GTEST_SKIP() << "tonewright is not part of this build"; }

#endif

}  // namespace
