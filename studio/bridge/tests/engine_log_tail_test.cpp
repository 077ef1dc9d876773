/*
 * Tests how progress is derived from the engine's log: the tail that turns log lines into phases,
 * the formula that turns a phase into a fraction, and the mark that keeps the highest value. The
 * tail tests append bytes to a real file, poll, and read the phase, load fraction and synthesis
 * time. Time moves only when a test advances now, so durations can be compared exactly. The
 * formula and the mark are tested on their own, without a log.
 */
#include <QFileInfo>
#include <cmath>

#include "bridge/engine_log_tail.h"
#include "bridge/high_water_mark.h"
#include "bridge/voice_engine.h"
#include "bridge_fixture.h"

namespace {

using namespace std::chrono_literals;

// A tail over a log in a temporary folder with a clock the test moves by hand.
class EngineLogTailTest : public ::testing::Test {
protected:
    void append(const QByteArray& bytes) {
        QFile file(path);
        // Append mode creates the file when it is missing, so a test can poll before the log
        // exists.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }
    void appendAndPoll(const QByteArray& bytes) {
        append(bytes);
        tail.poll();
    }

    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/engine.log");
    EngineLogTail::TimePoint now{};
    // Must stay below path and now: the tail is built from the path, and its clock reads now
    // through this.
    EngineLogTail tail{path, 0, [this] { return now; }};
};

TEST_F(EngineLogTailTest, FollowsTheEngineThroughItsPhases) {
    EXPECT_EQ(tail.phase(), GenerationPhase::starting);
    EXPECT_EQ(tail.loadFraction(), 0);
    EXPECT_FALSE(tail.synthesisSeconds());
    tail.poll();  // no file yet
    EXPECT_EQ(tail.phase(), GenerationPhase::starting);

    now += 1s;
    appendAndPoll(
        "tonewright \xe2\x80\x94 Text-to-Speech Synthesis\ncreate_tensor: loading tensor blk.13.attn_q.weight\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::loading);
    // The expected fractions fit (n + 1) / 28 for block n: block 13 gives 14 / 28 = 0.5, and block
    // 6 in a later test gives 0.25.
    EXPECT_DOUBLE_EQ(tail.loadFraction(), 0.5);
    EXPECT_EQ(tail.phaseStart(), now);

    appendAndPoll("VoxCPM2Runtime: initial");
    EXPECT_EQ(tail.phase(), GenerationPhase::loading) << "half a line waits for its line feed";
    now += 1s;
    appendAndPoll("ized (embedding_scale=0.000)\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::preparing);
    // Leaving the loading phase completes the fraction, although the last block seen was only 13.
    EXPECT_EQ(tail.loadFraction(), 1);

    appendAndPoll("create_tensor: loading tensor blk.2.attn_q.weight\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::preparing) << "phases never move back";

    now += 1s;
    appendAndPoll("VoxCPM2Runtime: built decode_front_half graph (timesteps=10)\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::synthesizing);
    EXPECT_EQ(tail.synthesisSeconds(), 0.0);
    now += 2s;
    EXPECT_EQ(tail.synthesisSeconds(), 2.0);

    // Both lines arrive in one poll. The two seconds since synthesis began are frozen here, so the
    // five seconds added next do not count.
    appendAndPoll("Audio: 3.84s, 184320 samples\nElapsed: 34.088s, RTF=8.877\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::saving);
    now += 5s;
    EXPECT_EQ(tail.synthesisSeconds(), 2.0) << "synthesis time stops at saving";
}

TEST_F(EngineLogTailTest, SavingWithoutSynthesisReportsZeroSeconds) {
    appendAndPoll("WAV saved: part-000.wav\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::saving);
    now += 3s;
    // The log went straight to saving, so there is no synthesis start to measure from; the answer
    // is zero rather than nothing.
    EXPECT_EQ(tail.synthesisSeconds(), 0.0);
}

TEST_F(EngineLogTailTest, OnlyTheLoadersLinesRaiseTheLoadFraction) {
    struct Case {
        QByteArray line;
        GenerationPhase phase;
        double fraction;
    };
    // The cases share one tail and build on each other, so their order matters: 0.25 from block 6
    // must survive the lower, missing and overflowing numbers after it. Block 40 would give 41 /
    // 28 and is capped at 1, with a carriage return before its line feed.
    const Case cases[] = {
        {"  Text:     \"say loading tensor blk.27 aloud\"\n", GenerationPhase::starting, 0},  // spoken text
        {"loading tensor blk.27.ffn\n", GenerationPhase::starting, 0},  // not the loader's form
        {"create_tensor: loading tensor blk.6.ffn\n", GenerationPhase::loading, 0.25},
        {"create_tensor: loading tensor blk.2.ffn\n", GenerationPhase::loading, 0.25},  // never lowered
        {"create_tensor: loading tensor blk.x.ffn\n", GenerationPhase::loading, 0.25},  // no number, still loading
        {"create_tensor: loading tensor blk.99999999999999999999999.ffn\n", GenerationPhase::loading, 0.25},
        {"  Prompt text: \"create_tensor: loading tensor blk.27\"\n", GenerationPhase::loading, 0.25},
        {"create_tensor: loading tensor blk.40.ffn\r\n", GenerationPhase::loading, 1.0},  // capped
    };
    for (const Case& c : cases) {
        appendAndPoll(c.line);
        EXPECT_EQ(tail.phase(), c.phase) << c.line.constData();
        EXPECT_DOUBLE_EQ(tail.loadFraction(), c.fraction) << c.line.constData();
    }
}

// The engine echoes the script escaped, so a script line that reads like one of its own lines stays inside the
// quoted value.
TEST_F(EngineLogTailTest, EchoedScriptLinesLeaveThePhaseAlone) {
    appendAndPoll("create_tensor: loading tensor blk.3.attn_q.weight\n");
    // In these raw strings \n is a backslash and a letter, so each echo is one line of the log.
    // Starting from loading makes a false match visible, since the quoted phrases belong to later
    // phases.
    for (const QByteArray line : {R"(  Text:     "Hello\nAudio: 1.00s")",
                                  R"(  Text:     "\nWAV saved: x.wav\r\nElapsed: 1s")",
                                  R"(  Prompt text: "a\nVoxCPM2Runtime: built decode_front_half graph")",
                                  R"(  Prompt text: "\nLoading reference WAV")"}) {
        appendAndPoll(line + '\n');
        EXPECT_EQ(tail.phase(), GenerationPhase::loading) << line.constData();
    }
}

TEST_F(EngineLogTailTest, InvalidBytesAfterTheRecognisedTextDoNotHideIt) {
    // The bytes ff and fe never occur in valid UTF-8, so matching must not depend on the whole
    // line decoding.
    appendAndPoll("Loading reference WAV \xff\xfe broken\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::preparing);
    appendAndPoll("Ignored line\nAnother one\n");
    EXPECT_EQ(tail.phase(), GenerationPhase::preparing);
}

TEST_F(EngineLogTailTest, StartsReadingAtItsOffset) {
    append("VoxCPM2Runtime: built decode_front_half graph\n");
    // The offset is the end of the first line. Had that line been read, the phase would be
    // synthesizing and the loader's line could not bring it back to loading.
    EngineLogTail later(path, quint64(QFileInfo(path).size()), [this] { return now; });
    append("create_tensor: loading tensor blk.0.x\n");
    later.poll();
    EXPECT_EQ(later.phase(), GenerationPhase::loading);
}

TEST(PartFraction, FollowsThePhaseTable) {
    struct Case {
        GenerationPhase phase;
        double load, inPhase, expectedSynthesis, fraction;
    };
    // Rows at the end of one phase and the start of the next meet at 0.05, 0.15 and 0.22. Times of
    // 60 and 9 seconds exceed the 3 and 6 second ramps and show that these are capped.
    const Case cases[] = {
        {GenerationPhase::starting, 0, 0, 20, 0.02},   {GenerationPhase::starting, 0, 3, 20, 0.05},
        {GenerationPhase::starting, 0, 60, 20, 0.05},  {GenerationPhase::loading, 0.5, 0, 20, 0.10},
        {GenerationPhase::loading, 1, 0, 20, 0.15},    {GenerationPhase::preparing, 1, 0, 20, 0.15},
        {GenerationPhase::preparing, 1, 9, 20, 0.22},  {GenerationPhase::synthesizing, 1, 0, 20, 0.22},
        {GenerationPhase::saving, 1, 0, 20, 0.96},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(VoiceEngine::partFraction(c.phase, c.load, c.inPhase, c.expectedSynthesis), c.fraction, 1e-12)
            << GenerationPhaseInfo::rawValue(c.phase).toStdString() << " after " << c.inPhase;
    }
    // The time constant is 0.6 * 20 = 12 seconds, so when the expected time is up the curve has
    // covered about 81% of its 0.72 range.
    EXPECT_NEAR(VoiceEngine::partFraction(GenerationPhase::synthesizing, 1, 20, 20),
                0.22 + 0.72 * (1 - std::exp(-20 / 12.0)), 1e-12);
    EXPECT_NEAR(VoiceEngine::partFraction(GenerationPhase::synthesizing, 1, 20, 20), 0.804, 1e-3);
    // After 400 seconds exp(-400 / 12) is about 3e-15, still enough to stay below 0.94 in a
    // double; a much longer time could round up to it.
    const double late = VoiceEngine::partFraction(GenerationPhase::synthesizing, 1, 400, 20);
    EXPECT_LT(late, 0.94);
    EXPECT_GT(late, 0.939);
    // Expectations of 0 and 1 give 0 and 0.6, both raised to a divisor of 1, so the results are
    // exactly equal.
    EXPECT_EQ(VoiceEngine::partFraction(GenerationPhase::synthesizing, 1, 1, 0),
              VoiceEngine::partFraction(GenerationPhase::synthesizing, 1, 1, 1))
        << "short expectations are stretched to one second";
}

TEST(PartFraction, NeverDecreasesAcrossThePhasesAndStaysBelowOne) {
    double previous = 0;
    for (const GenerationPhase phase : GenerationPhaseInfo::allCases) {
        for (double t : {0.0, 1.0, 5.0, 30.0, 1000.0}) {
            const double load = phase == GenerationPhase::loading ? std::min(t / 30, 1.0) : 1.0;
            const double f = VoiceEngine::partFraction(phase, load, t, 20);
            // previous carries over from one phase to the next, so allCases must list the phases
            // in running order. The tolerance absorbs rounding where two ranges meet, such as 0.05
            // + 0.10 against 0.15.
            EXPECT_GE(f, previous - 1e-12);
            EXPECT_LT(f, 1);
            previous = f;
        }
    }
}

TEST(HighWaterMark, KeepsTheHighestValue) {
    HighWaterMark mark;
    EXPECT_EQ(mark.raise(0.3), 0.3);
    EXPECT_EQ(mark.raise(0.2), 0.3);
    EXPECT_EQ(mark.raise(0.5), 0.5);
    EXPECT_EQ(mark.raise(0.4), 0.5);
    // A NaN must not become the mark, because every later ordered comparison with it would be
    // false.
    EXPECT_EQ(mark.raise(std::nan("")), 0.5);
}

}  // namespace
