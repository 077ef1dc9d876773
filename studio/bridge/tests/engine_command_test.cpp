/*
 * Pins the exact text, argument list and environment handed to the engine process. The functions
 * under test are called with plain values and their results compared whole, so no engine is
 * started. Order counts as much as content, because lists and vectors compare element by element.
 */
#include "bridge/engine_command.h"
#include "bridge/engine_environment.h"
#include "bridge_fixture.h"

namespace {

TEST(EngineCommand, TextCarriesTheDeliveryInParentheses) {
    EXPECT_EQ(EngineCommand::text(QStringLiteral("whispering"), QStringLiteral("Hello.")),
              QStringLiteral("(whispering)Hello."));
    EXPECT_EQ(EngineCommand::text(QStringLiteral(" calm"), QStringLiteral("Hi")), QStringLiteral("( calm)Hi"));
    // A delivery of only white space counts as none, yet the " calm" case above shows that a
    // delivery that is used keeps its spaces.
    EXPECT_EQ(EngineCommand::text(QStringLiteral("  \n"), QStringLiteral("Hi")), QStringLiteral("Hi"));
    EXPECT_EQ(EngineCommand::text(QString(), QStringLiteral("Hi")), QStringLiteral("Hi"));
}

TEST(EngineCommand, ArgumentsFollowTheJobsSettings) {
    struct Case {
        const char* name;
        bool cpu;
        std::optional<qint64> gpuLayers;
        std::optional<QString> reference;
        QString transcript;
        QStringList options;  // between the fixed head and the model paths
    };
    const QString ref = QStringLiteral("/lib/Voices/a.wav");
    // A layer count is passed on only from 0 to 31; 32, a negative number or none leaves the
    // option out, and cpu overrides it. A reference raises the cfg value from 2.0 to 2.5, and a
    // transcript, kept with its spaces, switches from -r to the prompt options.
    const Case cases[] = {
        {"cpu wins over layers", true, 8, std::nullopt, {}, {"--cfg", "2.0", "--cpu"}},
        {"zero layers", false, 0, std::nullopt, {}, {"--cfg", "2.0", "--n-gpu-layers", "0"}},
        {"31 layers", false, 31, std::nullopt, {}, {"--cfg", "2.0", "--n-gpu-layers", "31"}},
        {"32 layers", false, 32, std::nullopt, {}, {"--cfg", "2.0"}},
        {"negative layers", false, -1, std::nullopt, {}, {"--cfg", "2.0"}},
        {"no layers", false, std::nullopt, std::nullopt, {}, {"--cfg", "2.0"}},
        {"reference", false, std::nullopt, ref, {}, {"--cfg", "2.5", "-r", ref}},
        {"reference with transcript", false, std::nullopt, ref, QStringLiteral(" said "),
         {"--cfg", "2.5", "--prompt-wav", ref, "--prompt-text", " said "}},
    };
    for (const Case& c : cases) {
        VoiceJob job;
        job.quality = Quality::quick;
        job.cpu = c.cpu;
        job.gpuLayers = c.gpuLayers;
        job.transcript = c.transcript;
        const EngineCommand::Request request{QStringLiteral("(calm)Hi"), QStringLiteral("/job/part-002.wav"), 2,
                                             c.reference, QStringLiteral("/m/base.gguf"),
                                             QStringLiteral("/m/acoustic.gguf")};
        // The head and the two model paths are the same for each case; only c.options between them
        // varies.
        const QStringList expected = QStringList{"-t", "(calm)Hi", "-o", "/job/part-002.wav", "--steps", "320",
                                                 "--timesteps", QString::number(QualityInfo::steps(Quality::quick)),
                                                 "--seed", "44"} +
                                     c.options + QStringList{"/m/base.gguf", "/m/acoustic.gguf"};
        EXPECT_EQ(EngineCommand::arguments(job, request), expected) << c.name;
    }
}

TEST(EngineEnvironment, DropsLoaderVariablesAndFixesPathAndThreads) {
    // LD_ and DYLD_ count only at the start of a name, so OLD_LD_X survives. PATH and
    // OMP_NUM_THREADS are not edited in place: the old entries go and the fixed ones follow the
    // kept variables.
    const std::vector<std::string> studio{"HOME=/home/u", "LD_PRELOAD=/x.so", "LD_LIBRARY_PATH=/lib", "DYLD_X=1",
                                          "PATH=/opt/bin", "OMP_NUM_THREADS=16", "LANG=C.UTF-8", "OLD_LD_X=kept"};
    const std::vector<std::string> expected{"HOME=/home/u", "LANG=C.UTF-8", "OLD_LD_X=kept",
                                            "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "OMP_NUM_THREADS=3"};
    EXPECT_EQ(EngineEnvironment::forEngine(studio, 3), expected);
    // A thread count of 0 is raised to 1, and the entry is still last when nothing is inherited.
    EXPECT_EQ(EngineEnvironment::forEngine({}, 0).back(), "OMP_NUM_THREADS=1");
}

}  // namespace
