/*
 * Drives the whole speech runtime, from text or tokens through prefill and decode steps to
 * samples, on a pair of tiny model files. Most tests share one runtime that is loaded once per
 * suite; they rely on each generation starting with a fresh prefill, and a test that changes a
 * setting puts it back. Plain, cloned, continued and streamed generation are compared with each
 * other by length, position and sample values. The remaining tests build runtimes of their own for
 * the stop rule, failed and repeated initialisation, and use without a loaded model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "lm/common_log.h"
#include "test_models/fixture_files.h"
#include "voxcpm2_runtime.h"

namespace {

using test_models::acoustic_model_path;
using test_models::model_path;

const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

constexpr int kFeat = 8, kPatch = 4;
// One patch is 8 * 4 = 32 latent values and decodes to 4 * 1920 = 7680 samples, which is 0.16 s at
// 48 kHz.
constexpr size_t kPatchValues = kFeat * kPatch;
constexpr size_t kSamplesPerPatch = kPatch * 1920;  // at 48 kHz
constexpr const char* kText = "hello world";

// Flushes the logger before ending the capture, so that messages it still holds are part of the
// text. It ends the capture, so each CaptureStderr needs exactly one call.
std::string captured() {
    lm::log_flush(lm::log_main());
    return ::testing::internal::GetCapturedStderr();
}

// Searches again one character after each hit, so overlapping matches count as well.
size_t count(const std::string& log, const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
}

// Fixed step counts: the stop predictor of random weights would end generations at random steps.
VoxCPM2GenerateParams fixed_steps(int steps, int seed = 42) {
    VoxCPM2GenerateParams p;
    p.max_steps = steps;
    // Few solver steps per patch keep the runs short; the tests compare runs with each other, not
    // with real speech.
    p.timesteps = 4;
    p.seed = seed;
    p.use_stop_predictor = false;
    return p;
}

// A 16-byte alignment keeps a pair's weights from being used in place: they are copied into memory.
std::string copied_base_path() {
    test_models::BaseModelOptions base;
    base.alignment = 16;
    return model_path("aligned16", base);
}

std::string copied_acoustic_path() {
    test_models::AcousticModelOptions acoustic;
    acoustic.alignment = 16;
    return acoustic_model_path("aligned16", acoustic);
}

// A 220 Hz sine at half amplitude. The rate sets only how densely it is sampled, so the same
// duration at two rates is the same sound.
std::vector<float> tone(size_t n, int rate) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / float(rate));
    return s;
}

// Compares only the length both vectors share and gives 0 if either is empty. Tests that care
// about the length check it separately; others use this to hold a short result against the start
// of a longer one.
float max_abs_diff(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Records what a streaming run delivers: the joined samples, the size of each chunk and its final
// flag.
struct Streamed {
    std::vector<float> samples;
    std::vector<size_t> chunk_sizes;
    std::vector<bool> finals;

    // The returned function keeps a pointer to this object, which must outlive the run. With
    // stop_after = 1 the first chunk already returns false and ends the generation; a negative
    // value never asks to end it.
    VoxCPM2StreamCallback callback(int stop_after = -1) {
        return [this, stop_after](const std::vector<float>& chunk, bool final_chunk) {
            samples.insert(samples.end(), chunk.begin(), chunk.end());
            chunk_sizes.push_back(chunk.size());
            finals.push_back(final_chunk);
            return stop_after < 0 || int(chunk_sizes.size()) < stop_after;
        };
    }
};

// One runtime on the tiny pair for the whole suite: every generation starts from a fresh prefill.
class Runtime : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The log is kept for the test that checks the
    // order of the stages, because later tests start captures of their own.
    static void SetUpTestSuite() {
        rt = new VoxCPM2Runtime;
        ::testing::internal::CaptureStderr();
        const bool ok = rt->init(model_path("tiny"), acoustic_model_path("tiny"), -1, false);
        init_log = new std::string(captured());
        ASSERT_TRUE(ok) << *init_log;
    }
    static void TearDownTestSuite() {
        delete rt;
        delete init_log;
        rt = nullptr;
        init_log = nullptr;
    }

    static std::vector<int32_t> tokens(const std::string& text) { return rt->tokenize_text(text, false, true); }

    static VoxCPM2Runtime* rt;
    static std::string* init_log;
};

VoxCPM2Runtime* Runtime::rt = nullptr;
std::string* Runtime::init_log = nullptr;

TEST_F(Runtime, InitLogsItsStagesInOrder) {
    const std::string& log = *init_log;
    const char* lines[] = {
        "VoxCPM2Runtime: custom component backend=CPU\n",
        "VoxCPM2TokenEmbeddingTable: loaded metadata",
        "VoxCPM2Runtime: text tokenizer enabled (600 tokens",
        "FSQModule: loaded",
        "VoxCPM2ResidualLM: loaded",
        "LocEncModel: loaded",
        "LocDiTModel: loaded",
        "AudioVAEModel: loaded",
        "VoxCPM2Runtime: initialized (embedding_scale=12.000)\n",
    };
    // Each search starts where the previous line was found, so a line that appears too early does
    // not count and the loop proves the order as well as the presence.
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    EXPECT_EQ(log.find("no GPU backend found"), std::string::npos);
    EXPECT_EQ(log.find("embedding_scale metadata missing"), std::string::npos);
    EXPECT_TRUE(rt->initialized);
    EXPECT_FALSE(rt->prefilled);
    EXPECT_EQ(rt->audio_vae_sample_rates(), std::make_pair(16000, 48000));
    EXPECT_EQ(rt->cfm.cfg_value, rt->locdit.config.cfg_rate);
    // Before any prefill the patch to be fed back is all zeros.
    EXPECT_EQ(rt->prev_patch, std::vector<float>(kPatchValues, 0.0f));
}

// Six steps give six patches and 6 * 7680 = 46080 samples, finite, within -1 to 1 and not all
// silent. The same seed must repeat them bit for bit, which also shows that no state leaks from
// one generation into the next.
TEST_F(Runtime, PlainGenerationGivesWholePatchesOfSamples) {
    const VoxCPM2GenerateParams p = fixed_steps(6);
    const std::vector<float> a = rt->generate(kText, p);
    EXPECT_EQ(rt->get_last_error(), "");
    EXPECT_EQ(rt->output_pool.size(), 6u);
    EXPECT_EQ(rt->step_count, 6);
    ASSERT_EQ(a.size(), 6 * kSamplesPerPatch);
    for (float s : a) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 1.0f);
    EXPECT_GT(std::inner_product(a.begin(), a.end(), a.begin(), 0.0), 0.0);

    EXPECT_EQ(rt->generate(kText, p), a);
    const std::vector<float> other = rt->generate(kText, fixed_steps(6, 7));
    ASSERT_EQ(other.size(), a.size());
    // Another seed has to change the sound, otherwise the equality above would prove little.
    EXPECT_GT(max_abs_diff(other, a), 1e-4f);
}

// The tiny pair's weights are used in place in the files' mappings, the copied pair's are not; both
// must give the same bits.
TEST_F(Runtime, WeightsUsedInPlaceGiveTheSameSamplesAsCopiedOnes) {
    VoxCPM2Runtime copied;
    ::testing::internal::CaptureStderr();
    const bool ok = copied.init(copied_base_path(), copied_acoustic_path(), -1, false);
    const std::string log = captured();
    ASSERT_TRUE(ok) << log;
    // The read-only flag of the weight buffer tells the two ways of loading apart, so the test
    // fails if both runtimes end up loading alike and the comparison loses its point.
    EXPECT_FALSE(tensor::backend_buffer_is_read_only(copied.locdit.store->memory.buffer));
    EXPECT_TRUE(tensor::backend_buffer_is_read_only(rt->locdit.store->memory.buffer));

    const VoxCPM2GenerateParams p = fixed_steps(3);
    const std::vector<float> in_place = rt->generate(kText, p);
    ASSERT_FALSE(in_place.empty()) << rt->get_last_error();
    EXPECT_EQ(copied.generate(kText, p), in_place);
}

TEST_F(Runtime, TemperatureScalesTheNoise) {
    VoxCPM2GenerateParams p = fixed_steps(3, 1);
    p.temperature = 0.0f;
    const std::vector<float> a = rt->generate(kText, p);
    p.seed = 2;
    EXPECT_EQ(rt->generate(kText, p), a);  // no noise left: the seed does not matter
    p.temperature = 1.0f;
    // With the temperature back at 1 the noise must matter again; a runtime that dropped it
    // altogether would pass the check above.
    EXPECT_NE(rt->generate(kText, p), a);
}

TEST_F(Runtime, StreamingMatchesTheWholeDecode) {
    const VoxCPM2GenerateParams p = fixed_steps(5);
    const std::vector<float> whole = rt->generate(kText, p);
    Streamed s;
    ASSERT_TRUE(rt->generate_streaming(kText, s.callback(), p)) << rt->get_last_error();
    // The step limit ends the pass without a stop, so an empty final chunk follows the five real ones.
    ASSERT_EQ(s.chunk_sizes.size(), 6u);
    // One chunk per step, each as long as a patch of the whole decode.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.chunk_sizes[size_t(i)], kSamplesPerPatch);
    EXPECT_EQ(s.chunk_sizes.back(), 0u);
    EXPECT_EQ(s.finals, std::vector<bool>({false, false, false, false, false, true}));
    ASSERT_EQ(s.samples.size(), whole.size());
    // The streamed decode carries its state from patch to patch, so its samples follow the whole
    // decode within rounding, with no seams at the patch borders.
    EXPECT_LT(max_abs_diff(s.samples, whole), 1e-4f);
    // The decoder's stream must be closed after the run, or the next one would continue from its
    // state.
    EXPECT_FALSE(rt->audio_vae.stream.begun);
}

TEST_F(Runtime, CloneAndContinuationGenerateOnlyNewSpeech) {
    const VoxCPM2GenerateParams p = [] {
        VoxCPM2GenerateParams q = fixed_steps(4);
        q.reference_sample_rate = 16000;
        return q;
    }();
    const std::vector<float> reference = tone(16000, 16000);  // 1 s: 25 frames, padded to 28, 7 patches
    const std::vector<float> clone = rt->generate_with_clone(kText, reference, p);
    EXPECT_EQ(rt->get_last_error(), "");
    EXPECT_EQ(clone.size(), 4 * kSamplesPerPatch);
    const size_t n_text = tokens(kText).size();
    // The prompt is a start token, 7 patches, an end token, the text and token 101; four decode
    // steps follow. The reference takes up positions but adds no samples to the result.
    EXPECT_EQ(rt->position, int32_t(1 + 7 + 1 + n_text + 1 + 4));
    EXPECT_EQ(rt->generate_with_clone(kText, reference, p), clone);

    const std::vector<float> continuation = rt->generate_with_continuation(kText, "hello", reference, p);
    EXPECT_EQ(rt->get_last_error(), "");
    EXPECT_EQ(continuation.size(), 4 * kSamplesPerPatch);
    // Here the joined text comes first, then token 101, then the 7 patches, with no tokens around
    // the audio, and again four steps.
    EXPECT_EQ(rt->position, int32_t(tokens(std::string("hello") + kText).size() + 1 + 7 + 4));
    EXPECT_NE(continuation, clone);

    // The streaming forms must deliver just the new speech too, so their totals match the
    // whole-run results and not those plus the reference.
    Streamed s1, s2;
    ASSERT_TRUE(rt->generate_with_clone_streaming(kText, reference, s1.callback(), p)) << rt->get_last_error();
    EXPECT_LT(max_abs_diff(s1.samples, clone), 1e-4f);
    EXPECT_EQ(s1.samples.size(), clone.size());
    ASSERT_TRUE(rt->generate_with_continuation_streaming(kText, "hello", reference, s2.callback(), p))
        << rt->get_last_error();
    EXPECT_EQ(s2.samples.size(), continuation.size());
    EXPECT_LT(max_abs_diff(s2.samples, continuation), 1e-4f);
}

// Sets the runtime's piece sizes for one scope and restores the previous ones after it.
struct PieceSizes {
    VoxCPM2Runtime& rt;
    // These initialisers run before the constructor body, so they hold the old sizes. They read
    // through rt, which therefore has to be declared above them.
    const int32_t prefill_piece = rt.prefill_piece;
    const int32_t encode_window = rt.encode_window;
    PieceSizes(VoxCPM2Runtime& r, int32_t piece, int32_t window) : rt(r) {
        rt.prefill_piece = piece;
        rt.encode_window = window;
    }
    // Runs on each way out of the scope, including a failed ASSERT, so the shared runtime does not
    // keep the small sizes for later tests.
    ~PieceSizes() {
        rt.prefill_piece = prefill_piece;
        rt.encode_window = encode_window;
    }
};

// Windows of 3 patches and prefill pieces of 5 positions against one of each: the windows' leads
// give every latent its whole history, and the pieces attend over the caches the earlier ones filled.
TEST_F(Runtime, LongReferencesInPiecesMatchOneShot) {
    VoxCPM2GenerateParams p = fixed_steps(3);
    p.reference_sample_rate = 16000;
    // 32700 samples are 12.8 patches of 2560, so 13 after padding. With windows of 3 patches this
    // takes five, the last one holding a single patch.
    const std::vector<float> reference = tone(16000 * 2 + 700, 16000);  // 13 patches, the last one padded
    struct Result {
        std::vector<float> feat, lm_hidden, residual_hidden, samples;
    };
    // Encodes, prefills and generates with the given sizes, and keeps the result of each stage so
    // that a difference can be traced to the stage where it starts.
    const auto run = [&](int32_t piece, int32_t window) {
        const PieceSizes sizes(*rt, piece, window);
        Result r;
        r.feat = rt->encode_reference_audio(reference, 16000);
        VoxCPM2PrefillInputs inputs;
        EXPECT_TRUE(rt->build_reference_prefill_inputs(tokens(kText), r.feat, true, inputs));
        EXPECT_TRUE(rt->prefill(inputs)) << rt->get_last_error();
        // Copied now because the generation below prefills again and decodes on, which overwrites
        // both hidden states.
        r.lm_hidden = rt->lm_hidden;
        r.residual_hidden = rt->residual_hidden;
        r.samples = rt->generate_with_clone(kText, reference, p);
        return r;
    };
    // Sizes of 1 << 20 exceed anything in this test, so the first run does each stage in one go.
    const Result one = run(1 << 20, 1 << 20), pieces = run(5, 3);
    ASSERT_EQ(one.feat.size(), 13 * kPatchValues);
    ASSERT_EQ(pieces.feat.size(), one.feat.size());
    EXPECT_LT(max_abs_diff(pieces.feat, one.feat), 1e-5f);
    ASSERT_EQ(pieces.lm_hidden.size(), one.lm_hidden.size());
    EXPECT_LT(max_abs_diff(pieces.lm_hidden, one.lm_hidden), 1e-4f);
    ASSERT_EQ(pieces.residual_hidden.size(), one.residual_hidden.size());
    EXPECT_LT(max_abs_diff(pieces.residual_hidden, one.residual_hidden), 1e-4f);
    ASSERT_EQ(pieces.samples.size(), 3 * kSamplesPerPatch);
    EXPECT_LT(max_abs_diff(pieces.samples, one.samples), 1e-4f);
}

// Ending by callback is a success, not an error: the call returns true with one patch in the pool,
// and no extra final chunk is sent after the refusal to go on.
TEST_F(Runtime, StreamingCallbackCanEndTheGeneration) {
    Streamed s;
    EXPECT_TRUE(rt->generate_streaming(kText, s.callback(1), fixed_steps(5)));
    EXPECT_EQ(rt->get_last_error(), "");
    EXPECT_EQ(s.chunk_sizes, std::vector<size_t>({kSamplesPerPatch}));
    EXPECT_EQ(rt->output_pool.size(), 1u);
    EXPECT_FALSE(rt->audio_vae.stream.begun);

    // With no steps there is still one empty chunk marked final, so a receiver always learns that
    // the stream has ended.
    Streamed none;
    EXPECT_TRUE(rt->generate_streaming(kText, none.callback(), fixed_steps(0)));
    EXPECT_EQ(none.chunk_sizes, std::vector<size_t>({0}));
    EXPECT_EQ(none.finals, std::vector<bool>({true}));
    // A null callback is accepted and the generation simply runs without delivering.
    EXPECT_TRUE(rt->generate_streaming(kText, nullptr, fixed_steps(2)));
}

TEST_F(Runtime, PlainGenerationLimitsItsStepsByTheTextLength) {
    const std::vector<int32_t> ids = tokens(kText);
    const int n = int(ids.size());
    struct Case {
        int max_steps;
        int expected;
        bool logged;
    };
    // The limit is three steps per text token plus 15, so a text of 5 tokens would get 30. It sets
    // in at a max_steps of 200: 200 and 320 are cut, while 199 is used as given.
    const Case cases[] = {{320, 3 * n + 15, true}, {200, 3 * n + 15, true}, {199, 199, false}};
    // One solver step each keeps the long runs short.
    const auto params = [](int max_steps) {
        VoxCPM2GenerateParams p = fixed_steps(max_steps);
        p.timesteps = 1;
        return p;
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const std::vector<float> samples = rt->generate(kText, params(c.max_steps));
        const std::string log = captured();
        EXPECT_EQ(int(rt->output_pool.size()), c.expected) << c.max_steps;
        EXPECT_EQ(samples.size(), size_t(c.expected) * kSamplesPerPatch);
        const std::string line = "VoxCPM2Runtime: auto max_steps=" + std::to_string(3 * n + 15) +
                                 " (text_tokens=" + std::to_string(n) + ")\n";
        EXPECT_EQ(log.find(line) != std::string::npos, c.logged) << log;
    }

    ::testing::internal::CaptureStderr();
    // Without text tokens the formula leaves its constant part, 15 steps.
    rt->generate_tokens({}, params(200));
    EXPECT_NE(captured().find("VoxCPM2Runtime: auto max_steps=15 (text_tokens=0)\n"), std::string::npos);
    EXPECT_EQ(rt->output_pool.size(), 15u);
    EXPECT_EQ(rt->position, 1 + 15);  // 101 alone was prefilled

    // The limit belongs to plain generation only.
    Streamed s;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(rt->generate_tokens_streaming({ids[0]}, s.callback(), params(200)));
    EXPECT_EQ(captured().find("auto max_steps"), std::string::npos);
    // The same max_steps of 200 runs in full when streaming.
    EXPECT_EQ(rt->output_pool.size(), 200u);
}

// A patch fed back by a decode step leaves both language models where a prefill that holds the
// patch as an audio position leaves them.
TEST_F(Runtime, PrefillThenStepsAgreeWithOnePrefill) {
    const std::vector<int32_t> ids = tokens(kText);
    ASSERT_TRUE(rt->prefill_tokens(ids));
    EXPECT_EQ(rt->position, int32_t(ids.size()));
    EXPECT_TRUE(rt->prefilled);
    const VoxCPM2DecodeStepResult step = rt->decode_step(fixed_steps(1));
    ASSERT_EQ(step.patch.size(), kPatchValues) << rt->get_last_error();
    // The result carries the position the step was made at; the runtime itself has moved on by
    // one.
    EXPECT_EQ(step.position, int32_t(ids.size()));
    EXPECT_EQ(step.embedding.size(), 64u);
    EXPECT_EQ(rt->position, int32_t(ids.size()) + 1);
    EXPECT_EQ(rt->step_count, 1);
    EXPECT_EQ(rt->prev_patch, step.patch);
    // Kept as copies because the second prefill replaces both states.
    const std::vector<float> lm_hidden = rt->lm_hidden, residual_hidden = rt->residual_hidden;

    VoxCPM2PrefillInputs inputs;
    // Rebuilds the same history as one prompt: the text positions, then one position marked as
    // audio that holds the generated patch. The token id there is a filler, and the text positions
    // carry zero features, because features need one patch for each position.
    inputs.token_ids = ids;
    inputs.token_ids.push_back(0);
    inputs.text_mask.assign(ids.size(), 1);
    inputs.text_mask.push_back(0);
    inputs.feat_mask.assign(ids.size(), 0);
    inputs.feat_mask.push_back(1);
    inputs.audio_feat.assign(ids.size() * kPatchValues, 0.0f);
    inputs.audio_feat.insert(inputs.audio_feat.end(), step.patch.begin(), step.patch.end());
    ASSERT_TRUE(rt->prefill(inputs)) << rt->get_last_error();
    EXPECT_EQ(rt->position, int32_t(ids.size()) + 1);
    // A prefill restarts the step count and empties the pool, even when the prompt ends on a
    // generated patch.
    EXPECT_EQ(rt->step_count, 0);
    EXPECT_TRUE(rt->output_pool.empty());
    EXPECT_EQ(rt->prev_patch, step.patch);  // the prompt ends on audio
    // One side used the cache and a single step, the other one pass over all positions, so they
    // agree within rounding and not exactly.
    EXPECT_LT(max_abs_diff(rt->lm_hidden, lm_hidden), 1e-3f);
    EXPECT_LT(max_abs_diff(rt->residual_hidden, residual_hidden), 1e-3f);
}

TEST_F(Runtime, SeededNoiseDependsOnSeedAndPosition) {
    const std::vector<int32_t> ids = tokens(kText);
    // Extra copies of the first token lengthen the prompt and so move the first decode step to a
    // later position, while the seed stays the same.
    const auto first_patch = [&](int seed, int extra_tokens) {
        std::vector<int32_t> t = ids;
        t.insert(t.end(), size_t(extra_tokens), ids[0]);
        EXPECT_TRUE(rt->prefill_tokens(t));
        return rt->decode_step(fixed_steps(1, seed)).patch;
    };
    EXPECT_EQ(first_patch(5, 0), first_patch(5, 0));
    EXPECT_NE(first_patch(5, 0), first_patch(5, 1));

    rt->rng.seed(3);
    std::vector<float> noise;
    // 400 patches of 32 give 12800 values. For standard normal noise the mean then scatters by
    // about 0.009 and the variance by about 0.0125, so the bounds of 0.03 and 0.05 are wide
    // enough, and the fixed seed makes the outcome repeatable.
    for (int i = 0; i < 400; ++i) {
        const std::vector<float> n = rt->random_noise();
        ASSERT_EQ(n.size(), kPatchValues);
        noise.insert(noise.end(), n.begin(), n.end());
    }
    const double mean = std::accumulate(noise.begin(), noise.end(), 0.0) / double(noise.size());
    double var = 0.0;
    for (float v : noise) var += (double(v) - mean) * (double(v) - mean);
    var /= double(noise.size());
    EXPECT_NEAR(mean, 0.0, 0.03);
    EXPECT_NEAR(var, 1.0, 0.05);
}

// The graph depends on the step count and the guidance value. Four generations use three settings,
// (3, 2.0) twice, then (5, 2.0) and (5, 1.5), so three builds must be logged.
TEST_F(Runtime, DecodeGraphIsRebuiltOnlyForNewSettings) {
    const std::string built = "VoxCPM2Runtime: built decode_front_half graph (timesteps=";
    ::testing::internal::CaptureStderr();
    VoxCPM2GenerateParams p = fixed_steps(2);
    // No other test of the suite uses 3, so the first generation cannot find a matching graph left
    // by an earlier test.
    p.timesteps = 3;
    rt->generate(kText, p);
    rt->generate(kText, p);
    p.timesteps = 5;
    rt->generate(kText, p);
    p.cfg = 1.5f;
    rt->generate(kText, p);
    const std::string log = captured();
    EXPECT_EQ(count(log, built), 3u) << log;
    EXPECT_NE(log.find(built + "3, cfg=2.00, nodes="), std::string::npos) << log;
    EXPECT_NE(log.find(built + "5, cfg=1.50, nodes="), std::string::npos) << log;
    EXPECT_EQ(rt->decode_graph.timesteps, 5);
}

TEST_F(Runtime, DecodeStepRefusals) {
    // Drops the prefill other tests have left in the shared runtime; without this the step would
    // be allowed.
    rt->reset_state();
    VoxCPM2DecodeStepResult r = rt->decode_step(fixed_steps(1));
    EXPECT_TRUE(r.patch.empty());
    EXPECT_EQ(rt->get_last_error(), "decode_step requires initialized runtime and successful prefill");

    ASSERT_TRUE(rt->prefill_tokens(tokens(kText)));
    // One value short of the 32 a patch needs.
    r = rt->decode_step(std::vector<float>(kPatchValues - 1, 0.0f), fixed_steps(1));
    EXPECT_TRUE(r.patch.empty());
    EXPECT_EQ(rt->get_last_error(), "decode noise size does not match feat_dim * patch_size");

    Streamed s;
    rt->reset_state();
    EXPECT_FALSE(rt->decode_streaming_from_ready_state(fixed_steps(1), s.callback()));
    EXPECT_EQ(rt->get_last_error(), "streaming decode requires initialized runtime and successful prefill");
    // The refusal comes before any delivery, so not even an empty final chunk is sent.
    EXPECT_TRUE(s.chunk_sizes.empty());
}

// Lowers the limit the runtime reads instead of filling 32768 positions. The text and token 101
// take n + 1, three steps fill the rest, and the fourth is refused with an error.
TEST_F(Runtime, DecodeLoopStopsAtTheCacheLimit) {
    const std::vector<int32_t> ids = tokens(kText);
    const int32_t full = rt->residual_lm.kv_cache.max_length;
    rt->residual_lm.kv_cache.max_length = int32_t(ids.size()) + 1 + 3;  // room for three steps
    ::testing::internal::CaptureStderr();
    const std::vector<float> samples = rt->generate(kText, fixed_steps(10));
    const std::string log = captured();
    const std::string error = rt->get_last_error();
    const size_t generated = rt->output_pool.size();
    // This prompt would fit the real cache exactly, so the refusal comes from the lowered limit.
    const bool prefill_ok = rt->prefill_tokens(std::vector<int32_t>(size_t(full), ids[0]));
    const std::string prefill_error = rt->get_last_error();
    // The results are stored first and checked after this line, so the limit is restored before
    // any check can fail.
    rt->residual_lm.kv_cache.max_length = full;

    // A generation that ends in an error returns no samples, though the three finished patches
    // remain in the pool.
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(generated, 3u);
    EXPECT_EQ(error, "decode_step reached the key/value cache limit of " + std::to_string(ids.size() + 4) +
                         " positions");
    EXPECT_EQ(count(log, "VoxCPM2Runtime: decode_step reached"), 1u);
    EXPECT_FALSE(prefill_ok);
    EXPECT_EQ(prefill_error, "prefill of " + std::to_string(full) + " positions exceeds the key/value cache of " +
                                 std::to_string(ids.size() + 4) + " positions");
}

TEST_F(Runtime, PrefillTooLongForTheEncoderGraphFailsCleanly) {
    // At about 50 nodes each, 8000 patches need some 400000 nodes, well over the 262144 named in
    // the log.
    const size_t n = 8000;  // the tiny encoder adds some 50 nodes per patch
    // Raises the piece size to the full length; the prompt would otherwise be split into pieces
    // that fit the graph.
    const PieceSizes one_piece(*rt, int32_t(n), rt->encode_window);
    VoxCPM2PrefillInputs inputs;
    inputs.token_ids.assign(n, 0);
    inputs.text_mask.assign(n, 0);
    inputs.feat_mask.assign(n, 1);
    inputs.audio_feat.assign(n * kPatchValues, 0.1f);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(rt->prefill(inputs));
    const std::string log = captured();
    EXPECT_EQ(rt->get_last_error(), "LocEnc sequence forward failed");
    EXPECT_NE(log.find("VoxCPM2Runtime: LocEnc sequence graph needs more than 262144 nodes\n"), std::string::npos)
        << log;
    // A failure in the middle of a prefill must not leave the runtime looking ready to decode.
    EXPECT_FALSE(rt->prefilled);
}

TEST_F(Runtime, PromptSequencesAreLaidOutAroundTheText) {
    const std::vector<float> ten(10 * kPatchValues, 0.5f);
    const std::vector<int32_t> text = {7, 8, 9, 10, 11};
    VoxCPM2PrefillInputs in;
    ASSERT_TRUE(rt->build_reference_prefill_inputs(text, ten, true, in));
    // 103 at index 0, ten patches at 1 to 10, 104 at 11, the five text tokens at 12 to 16 and 101
    // at 17 make 18 positions.
    ASSERT_EQ(in.token_ids.size(), 18u);
    EXPECT_EQ(in.token_ids.front(), 103);
    EXPECT_EQ(in.token_ids[11], 104);
    EXPECT_EQ(std::vector<int32_t>(in.token_ids.begin() + 12, in.token_ids.end()),
              std::vector<int32_t>({7, 8, 9, 10, 11, 101}));
    EXPECT_EQ(std::accumulate(in.feat_mask.begin(), in.feat_mask.end(), 0), 10);
    EXPECT_EQ(in.feat_mask[1], 1);
    EXPECT_EQ(in.text_mask[1], 0);
    EXPECT_EQ(in.audio_feat.size(), 18 * kPatchValues);
    // Text positions hold zero features, so the reference data starts at the second patch of the
    // array.
    EXPECT_EQ(in.audio_feat[0], 0.0f);
    EXPECT_EQ(in.audio_feat[kPatchValues], 0.5f);

    // The text already ends in 101, so no second one is added: 2 tokens and 10 patches give 12.
    ASSERT_TRUE(rt->build_continuation_prefill_inputs({7, 101}, ten, true, in));
    ASSERT_EQ(in.token_ids.size(), 12u);
    EXPECT_EQ(in.token_ids[1], 101);
    EXPECT_EQ(in.feat_mask[2], 1);
    EXPECT_EQ(in.feat_mask.back(), 1);
    // With the flag off, 101 is not added at all, which leaves 1 + 10 positions.
    ASSERT_TRUE(rt->build_continuation_prefill_inputs({7}, ten, false, in));
    EXPECT_EQ(in.token_ids.size(), 11u);

    struct Refusal {
        std::vector<int32_t> text;
        std::vector<float> feat;
        const char* error;
    };
    const Refusal refusals[] = {
        {{}, ten, "text tokenization produced no tokens"},
        {text, std::vector<float>(kPatchValues + 1, 0.0f),
         "reference features must contain whole VoxCPM2 latent patches"},
        {text, {}, "reference features must contain whole VoxCPM2 latent patches"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(rt->build_reference_prefill_inputs(r.text, r.feat, true, in));
        EXPECT_EQ(rt->get_last_error(), r.error);
        // The struct still held the prompt of the last success, so this shows that a refusal
        // clears it and no old prompt can be used by mistake.
        EXPECT_TRUE(in.token_ids.empty() && in.audio_feat.empty());
    }
    EXPECT_FALSE(rt->build_continuation_prefill_inputs(text, {}, true, in));
    EXPECT_EQ(rt->get_last_error(), "prompt features must contain whole VoxCPM2 latent patches");
}

// Wrong shapes are found before anything is reset, so the earlier prefill stays usable at its old
// position after each refusal.
TEST_F(Runtime, PrefillChecksItsInputsBeforeResetting) {
    const std::vector<int32_t> ids = tokens(kText);
    ASSERT_TRUE(rt->prefill_tokens(ids));
    struct Case {
        VoxCPM2PrefillInputs inputs;
        const char* error;
    };
    const size_t n = ids.size();
    const Case cases[] = {
        {{{}, {}, {}, {}}, "prefill requires at least one token"},
        {{ids, std::vector<int32_t>(n - 1, 1), {}, {}}, "prefill mask sizes must match token_ids"},
        {{ids, {}, std::vector<int32_t>(n + 1, 0), {}}, "prefill mask sizes must match token_ids"},
        {{ids, {}, std::vector<int32_t>(n, 1), std::vector<float>(kPatchValues, 0.0f)},
         "audio_feat must be [feat_dim, patch_size, seq_len] when feat_mask is set"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(rt->prefill(c.inputs));
        EXPECT_EQ(rt->get_last_error(), c.error);
        EXPECT_TRUE(rt->prefilled);
        EXPECT_EQ(rt->position, int32_t(n));
    }
    // Empty masks and features are allowed and mean a prompt of text alone.
    EXPECT_TRUE(rt->prefill({{ids[0]}, {}, {}, {}}));
    EXPECT_EQ(rt->position, 1);
    EXPECT_EQ(rt->prev_patch, std::vector<float>(kPatchValues, 0.0f));

    // Id 600 is one past the vocabulary. The shapes are in order, so the error appears only when
    // the embedding is read, after the old state has been given up; hence the position of 0.
    VoxCPM2PrefillInputs bad_token = {{600}, {}, {}, {}};
    EXPECT_FALSE(rt->prefill(bad_token));
    EXPECT_EQ(rt->get_last_error(), "failed to read token embedding");
    EXPECT_FALSE(rt->prefilled);
    EXPECT_EQ(rt->position, 0);
}

// A scale of 0 means no scaling rather than zeroed embeddings, so its result must equal that of a
// scale of 1 exactly and differ from that of 12.
TEST_F(Runtime, EmbeddingScaleZeroFeedsEmbeddingsUnscaled) {
    const std::vector<int32_t> ids = tokens(kText);
    ASSERT_TRUE(rt->prefill_tokens(ids));
    const std::vector<float> scaled = rt->lm_hidden;
    rt->embedding_scale = 0.0f;
    ASSERT_TRUE(rt->prefill_tokens(ids));
    const std::vector<float> unscaled = rt->lm_hidden;
    rt->embedding_scale = 1.0f;
    ASSERT_TRUE(rt->prefill_tokens(ids));
    const std::vector<float> by_one = rt->lm_hidden;
    // Puts back the value the tiny pair was loaded with, for the tests that share this runtime.
    rt->embedding_scale = 12.0f;
    EXPECT_GT(max_abs_diff(unscaled, scaled), 1e-4f);
    EXPECT_EQ(unscaled, by_one);
}

TEST_F(Runtime, ReferenceAudioIsResampledAndPaddedToWholePatches) {
    struct Case {
        size_t samples;
        int rate;
        size_t frames;
    };
    const Case cases[] = {
        {24000, 48000, 16},  // 8000 samples at 16 kHz, padded to 10240
        {1, 44100, 4},       // one sample stays one sample: one chunk of 2560
        {2560, 0, 4},        // rate 0: already at 16 kHz
        {2561, 16000, 8},
    };
    for (const Case& c : cases) {
        // The tone serves only as filler of the right length here; the rate passed in decides how
        // many samples remain at 16 kHz. 2561 samples are one too many for a chunk of 2560 and so
        // need a second, giving 8 frames.
        const std::vector<float> latents = rt->encode_reference_audio(tone(c.samples, 16000), c.rate);
        EXPECT_EQ(latents.size(), c.frames * kFeat) << c.samples << " at " << c.rate << ": " << rt->get_last_error();
    }
    // A recording at twice the rate encodes like the same tone at the input rate.
    const std::vector<float> direct = rt->encode_reference_audio(tone(8000, 16000), 16000);
    // Both recordings are half a second of the same tone, 24000 samples at 48 kHz and 8000 at 16
    // kHz.
    const std::vector<float> resampled = rt->encode_reference_audio(tone(24000, 48000), 48000);
    ASSERT_EQ(direct.size(), resampled.size());
    // Resampling changes the samples slightly, so this bound is far wider than those for equal
    // inputs.
    EXPECT_LT(max_abs_diff(direct, resampled), 0.05f);

    EXPECT_TRUE(rt->encode_reference_audio({}, 16000).empty());
    EXPECT_EQ(rt->get_last_error(), "reference_wav must not be empty");
}

TEST_F(Runtime, PoolRangesDecodeTheirOwnPatches) {
    rt->generate(kText, fixed_steps(4));
    ASSERT_EQ(rt->output_pool.size(), 4u);
    const std::vector<float> all = rt->decode_to_waveform(48000);
    EXPECT_EQ(all.size(), 4 * kSamplesPerPatch);
    // A start below 0 is moved to 0, so the range covers patches 0 and 1.
    EXPECT_EQ(rt->decode_pool_range_to_waveform(-3, 2, 48000).size(), 2 * kSamplesPerPatch);
    // The end is cut to the pool size, leaving patches 1 to 3, and rate 0 gives the same number of
    // samples as 48000.
    EXPECT_EQ(rt->decode_pool_range_to_waveform(1, 99, 0).size(), 3 * kSamplesPerPatch);
    // A causal decoder: the first patches' samples do not depend on the later patches.
    const std::vector<float> head = rt->decode_pool_range_to_waveform(0, 2, 48000);
    EXPECT_LT(max_abs_diff(head, all), 1e-4f);

    // An empty range gives no samples but is not an error, in contrast to the damaged patch below.
    EXPECT_TRUE(rt->decode_pool_range_to_waveform(2, 1, 48000).empty());
    EXPECT_EQ(rt->get_last_error(), "");
    // Shortens one patch to 31 values. The end of -1 on the next line stands for the whole pool,
    // so the bad patch is met.
    rt->output_pool[1].pop_back();
    EXPECT_TRUE(rt->decode_pool_range_to_waveform(0, -1, 48000).empty());
    EXPECT_EQ(rt->get_last_error(), "output_pool contains an invalid latent patch");
    EXPECT_TRUE(rt->decode_patch_streaming(std::vector<float>(3, 0.0f), 48000).empty());
    EXPECT_EQ(rt->get_last_error(), "streaming decode received an invalid latent patch");
}

// Zero steps and an empty text both give no samples; only the error string tells the valid request
// from the failed one.
TEST_F(Runtime, ZeroStepsGiveNoSamplesWithoutAnError) {
    EXPECT_TRUE(rt->generate(kText, fixed_steps(0)).empty());
    EXPECT_EQ(rt->get_last_error(), "");
    EXPECT_TRUE(rt->generate("", fixed_steps(3)).empty());
    EXPECT_EQ(rt->get_last_error(), "text tokenization produced no tokens");
    EXPECT_FALSE(rt->generate_streaming("", nullptr, fixed_steps(3)));
    EXPECT_EQ(rt->get_last_error(), "text tokenization produced no tokens");
}

TEST_F(Runtime, ContinuationJoinsPromptTextAndTextWithoutSeparator) {
    VoxCPM2GenerateParams p = fixed_steps(1);
    p.reference_sample_rate = 16000;
    rt->generate_with_continuation("lo", "hel", tone(2560, 16000), p);
    // The expected count comes from tokenizing "hello" as one word: those tokens, 101, one patch
    // from 2560 samples and one step. Tokenizing the two parts on their own, or with a space
    // between, could give another count.
    EXPECT_EQ(rt->position, int32_t(tokens("hello").size() + 1 + 1 + 1));
}

// Zero first layer with a positive bias and a second layer that adds up class 1 only: every step
// asks to stop.
void make_stop_predictor_always_stop(StopTokenPredictor& stop) {
    // With zero weights the first layer's output is its bias, the same positive value whatever the
    // input, so the prediction no longer depends on the generated speech.
    const VoxCPM2LinearWeights& l1 = stop.weights.linear1;
    // The second layer is rewritten below as raw 16-bit floats, which would be wrong for a weight
    // stored in another type.
    ASSERT_EQ(stop.weights.linear2_weight->type, tensor::Type::F16);
    std::vector<uint8_t> zeros(tensor::nbytes(l1.weight), 0);
    tensor::backend_tensor_set(l1.weight, zeros.data(), 0, zeros.size());
    const std::vector<float> bias(size_t(l1.bias->ne[0]), 4.0f);
    tensor::backend_tensor_set(l1.bias, bias.data(), 0, bias.size() * sizeof(float));
    const int64_t h = stop.weights.linear2_weight->ne[0];
    // The matrix has two rows of h values, one per class. Row 0 stays zero and row 1 becomes all
    // ones, so class 0 scores 0 and class 1 a positive sum.
    std::vector<tensor::fp16_t> w2(size_t(2 * h), tensor::fp32_to_fp16(0.0f));
    std::fill(w2.begin() + h, w2.end(), tensor::fp32_to_fp16(1.0f));
    tensor::backend_tensor_set(stop.weights.linear2_weight, w2.data(), 0, w2.size() * sizeof(tensor::fp16_t));
}

TEST(RuntimeStop, AStopCountsOnlyAfterMinLen) {
    VoxCPM2Runtime rt;
    ::testing::internal::CaptureStderr();
    // Weights used in place are read-only; these are rewritten below.
    ASSERT_TRUE(rt.init(model_path("tiny"), copied_acoustic_path(), -1, false));
    make_stop_predictor_always_stop(rt.stop_predictor);
    struct Case {
        bool use_stop_predictor;
        int min_len;
        int max_steps;
        size_t patches;
    };
    // A stop counts once the zero-based step index exceeds min_len. With min_len 2 the steps 0 to
    // 2 go on and step 3 ends the run, giving 4 patches; min_len 0 gives 2. In the third case the
    // limit of 3 comes first, and in the last the predictor is ignored.
    const Case cases[] = {{true, 2, 10, 4}, {true, 0, 10, 2}, {true, 2, 3, 3}, {false, 2, 6, 6}};
    for (const Case& c : cases) {
        VoxCPM2GenerateParams p = fixed_steps(c.max_steps);
        p.use_stop_predictor = c.use_stop_predictor;
        p.min_len = c.min_len;
        std::vector<bool> stops;
        // Prefilled by hand with the closing 101, which generate_tokens below adds to its {5, 6}
        // itself.
        ASSERT_TRUE(rt.prefill_tokens({5, 6, 101}));
        rt.decode_loop(p, [&](const VoxCPM2DecodeStepResult& r) { stops.push_back(r.stop); });
        EXPECT_EQ(rt.output_pool.size(), c.patches) << c.min_len << " " << c.max_steps;
        // Each step reports the predictor's answer, even where min_len or the parameters keep it
        // from ending the loop.
        EXPECT_EQ(stops, std::vector<bool>(c.patches, true));
        EXPECT_EQ(rt.generate_tokens({5, 6}, p).size(), c.patches * kSamplesPerPatch);

        Streamed s;
        ASSERT_TRUE(rt.generate_tokens_streaming({5, 6}, s.callback(), p));
        // A stop delivers the last patch as the final chunk; the step limit adds an empty one.
        const bool stopped = c.use_stop_predictor && int(c.patches) < c.max_steps;
        std::vector<size_t> sizes(c.patches, kSamplesPerPatch);
        if (!stopped) sizes.push_back(0);
        EXPECT_EQ(s.chunk_sizes, sizes);
        EXPECT_TRUE(s.finals.back());
        // Exactly one chunk is final, whether that is the last patch or the empty chunk after the
        // limit.
        EXPECT_EQ(std::count(s.finals.begin(), s.finals.end(), true), 1);
    }
    captured();
}

// Life cycle on runtimes of their own.

struct InitCase {
    const char* name;
    test_models::AcousticModelOptions acoustic;
    const char* error;
};

// Removes the tensors of one component at a time by prefix. The failing component must be named
// both in the error string and in a single log line, so a failure is not reported again on the way
// up.
TEST(RuntimeInit, FailuresNameTheComponent) {
    const auto missing = [](const char* prefix) {
        test_models::AcousticModelOptions o;
        o.missing_tensors = {prefix};
        return o;
    };
    // Both widths are raised together, so the acoustic file agrees with itself and loads. Only the
    // comparison with the base model's width of 64 can then refuse it.
    test_models::AcousticModelOptions wide;
    wide.lm_hidden = 128;
    wide.residual_lm.hidden = 128;
    const InitCase cases[] = {
        {"no_fsq", missing("fsq."), "failed to initialize FSQ"},
        {"no_residual", missing("residual_lm."), "failed to initialize ResidualLM"},
        {"no_locenc", missing("locenc."), "failed to initialize LocEnc"},
        {"no_locdit", missing("locdit."), "failed to initialize LocDiT"},
        {"no_projections", missing("projections."), "failed to initialize projections"},
        {"no_stop", missing("stop_predictor."), "failed to initialize stop predictor"},
        {"no_vae", missing("audio_vae."), "failed to initialize AudioVAE"},
        {"wide", wide, "acoustic model hidden size does not match BaseLM hidden size"},
    };
    for (const InitCase& c : cases) {
        VoxCPM2Runtime rt;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(rt.init(model_path("tiny"), acoustic_model_path(c.name, c.acoustic), -1, false)) << c.name;
        const std::string log = captured();
        EXPECT_EQ(rt.get_last_error(), c.error) << c.name;
        EXPECT_EQ(count(log, std::string("VoxCPM2Runtime: ") + c.error + "\n"), 1u) << c.name << log;
        EXPECT_FALSE(rt.initialized);
    }
}

// A file cut short inside its last tensor is refused at start-up by the reader, with its line, before
// anything of the pair is used.
TEST(RuntimeInit, TruncatedFilesAreRefusedWithTheReadersLine) {
    test_models::BaseModelOptions base;
    base.truncated_data = true;
    test_models::AcousticModelOptions acoustic;
    acoustic.truncated_data = true;
    // FSQ is the first component to read the acoustic file, so damage to that file shows up under
    // its name.
    const struct {
        std::string base, acoustic;
        const char* error;
    } cases[] = {
        {model_path("truncated", base), acoustic_model_path("tiny"), "failed to initialize BaseLM"},
        {model_path("tiny"), acoustic_model_path("truncated", acoustic), "failed to initialize FSQ"},
    };
    for (const auto& c : cases) {
        VoxCPM2Runtime rt;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(rt.init(c.base, c.acoustic, -1, false));
        const std::string log = captured();
        EXPECT_EQ(rt.get_last_error(), c.error);
        EXPECT_NE(log.find("lies beyond the end of the file"), std::string::npos) << log;
        EXPECT_FALSE(rt.initialized);
    }
}

// Each file of the pair with one setting out of its range: the component that reads it refuses the
// pair with one line naming the key and the value, before any size is computed from it.
TEST(RuntimeInit, SettingsOutOfRangeRefuseThePairWithOneLine) {
    using test_models::AcousticModelOptions;
    using test_models::BaseModelOptions;
    // An empty function means that this half of the pair stays the plain tiny model, so each case
    // has just one wrong setting.
    struct Case {
        const char* name;
        std::function<void(AcousticModelOptions&)> acoustic;  // null: the tiny acoustic model
        const char* error;
        std::string line;
        std::function<void(BaseModelOptions&)> base = nullptr;  // null: the tiny base model
    };
    // Builds an edit that replaces a single metadata key, whatever type the value has.
    const auto key = [](const char* name, test_models::KeyValue value) {
        return [name, value](AcousticModelOptions& o) { o.replaced_keys = {{name, value}}; };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const char* const vae = "failed to initialize AudioVAE";
    // Besides values just outside a range, the table holds ones that go wrong in conversion:
    // 0xFFFFFFFF would turn into -1 as a signed integer, so the message must show 4294967295. NaN
    // compares false with both bounds and still has to be refused. In long_hop each rate is
    // allowed on its own, but 64^4 is 16777216 samples per frame, above the limit of 65536.
    const Case cases[] = {
        {"patch_max", key("voxcpm.patch_size", 2147483647u), "failed to initialize LocEnc",
         "LocEncModel: voxcpm.patch_size is 2147483647, expected 1..64"},
        {"patch_zero", key("voxcpm.patch_size", 0u), "failed to initialize LocEnc",
         "LocEncModel: voxcpm.patch_size is 0, expected 1..64"},
        {"feat_dim", key("voxcpm.feat_dim", 0xFFFFFFFFu), "failed to initialize LocEnc",
         "LocEncModel: voxcpm.feat_dim is 4294967295, expected 1..4096"},
        {"residual_layers", key("voxcpm.residual_lm.n_layer", 0xFFFFFFFFu), "failed to initialize ResidualLM",
         "VoxCPM2ResidualLM: voxcpm.residual_lm.n_layer is 4294967295, expected 0..512"},
        {"residual_width", key("voxcpm.residual_lm.n_embd", 0u), "failed to initialize ResidualLM",
         "VoxCPM2ResidualLM: voxcpm.residual_lm.n_embd is 0, expected 1..65536"},
        {"locenc_layers", key("voxcpm.locenc.n_layer", 513u), "failed to initialize LocEnc",
         "LocEncModel: voxcpm.locenc.n_layer is 513, expected 0..512"},
        {"locenc_width", key("voxcpm.locenc.n_embd", 2147483647u), "failed to initialize LocEnc",
         "LocEncModel: voxcpm.locenc.n_embd is 2147483647, expected 1..65536"},
        {"locdit_layers", key("voxcpm.locdit.n_layer", 0xFFFFFFFFu), "failed to initialize LocDiT",
         "LocDiTModel: voxcpm.locdit.n_layer is 4294967295, expected 0..512"},
        {"locdit_width", key("voxcpm.locdit.n_embd", 65537u), "failed to initialize LocDiT",
         "LocDiTModel: voxcpm.locdit.n_embd is 65537, expected 1..65536"},
        {"cfg_nan", key("voxcpm.cfm.cfg_rate", nan), "failed to initialize LocDiT",
         "LocDiTModel: voxcpm.cfm.cfg_rate is nan, expected 0..100"},
        {"version_inf", key("voxcpm.model_version", inf), "failed to initialize LocDiT",
         "LocDiTModel: voxcpm.model_version is inf, expected 1..100"},
        {"rope_zero", key("voxcpm.rope.long_factor", std::vector<float>{1.0f, 0.0f}), "failed to initialize LocEnc",
         "LocEncModel: voxcpm.rope.long_factor[1] is 0, expected 0.001..100000"},
        {"rope_long", key("voxcpm.rope.long_factor", std::vector<float>(4097, 1.0f)), "failed to initialize LocEnc",
         "LocEncModel: voxcpm.rope.long_factor has 4097 values, expected at most 4096"},
        {"fsq_latent", key("voxcpm.fsq.latent_dim", 0u), "failed to initialize FSQ",
         "FSQModule: voxcpm.fsq.latent_dim is 0, expected 1..65536"},
        {"vae_encoder_dim", key("voxcpm.audiovae.encoder_dim", 0u), vae,
         "AudioVAEModel: voxcpm.audiovae.encoder_dim is 0, expected 1..65536"},
        {"vae_latent_dim", key("voxcpm.audiovae.latent_dim", 0xFFFFFFFFu), vae,
         "AudioVAEModel: voxcpm.audiovae.latent_dim is 4294967295, expected 1..4096"},
        {"vae_decoder_dim", key("voxcpm.audiovae.decoder_dim", 0u), vae,
         "AudioVAEModel: voxcpm.audiovae.decoder_dim is 0, expected 1..65536"},
        {"rate_zero", key("voxcpm.audiovae.sample_rate", 0u), vae,
         "AudioVAEModel: voxcpm.audiovae.sample_rate is 0, expected 8000..192000"},
        {"out_rate_all_ones", key("voxcpm.audiovae.out_sample_rate", 0xFFFFFFFFu), vae,
         "AudioVAEModel: voxcpm.audiovae.out_sample_rate is 4294967295, expected 0 or 8000..192000"},
        {"out_rate_int_max", key("voxcpm.audiovae.out_sample_rate", 2147483647u), vae,
         "AudioVAEModel: voxcpm.audiovae.out_sample_rate is 2147483647, expected 0 or 8000..192000"},
        {"negative_stride", key("voxcpm.audiovae.encoder_rates", std::vector<int32_t>{2, 5, -8, 8}), vae,
         "AudioVAEModel: voxcpm.audiovae.encoder_rates[2] is -8, expected 1..64"},
        {"unsigned_stride",
         key("voxcpm.audiovae.decoder_rates", std::vector<uint32_t>{8, 6, 5, 2, 2, 0xFFFFFFFFu}), vae,
         "AudioVAEModel: voxcpm.audiovae.decoder_rates[5] is 4294967295, expected 1..64"},
        {"many_strides", key("voxcpm.audiovae.decoder_rates", std::vector<int32_t>(17, 2)), vae,
         "AudioVAEModel: voxcpm.audiovae.decoder_rates has 17 values, expected at most 16"},
        {"long_hop", key("voxcpm.audiovae.encoder_rates", std::vector<int32_t>{64, 64, 64, 64}), vae,
         "AudioVAEModel: encoder/decoder rates multiply to more than 65536 samples per frame"},
        {"boundary", key("voxcpm.audiovae.sr_bin_boundaries", std::vector<int32_t>{20000, 0, 40000}), vae,
         "AudioVAEModel: voxcpm.audiovae.sr_bin_boundaries[1] is 0, expected 1..1000000"},
        {"base_scale", nullptr, "failed to initialize BaseLM", "minicpm.embedding_scale is nan, expected 0..1000",
         [nan](BaseModelOptions& b) { b.embedding_scale = nan; }},
        {"llama_scale", nullptr, "BaseLM embedding scale is out of range",
         "VoxCPM2Runtime: llama.embedding_scale is inf, expected 0..1000",
         [inf](BaseModelOptions& b) {
             b.embedding_scale = inf;
             b.embedding_scale_key = test_models::EmbeddingScaleKey::Llama;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix keeps these fixture names apart from those of other tests that use the same
        // folder.
        const std::string name = std::string("range_") + c.name;
        AcousticModelOptions acoustic;
        BaseModelOptions base;
        if (c.acoustic) c.acoustic(acoustic);
        if (c.base) c.base(base);
        VoxCPM2Runtime rt;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(rt.init(model_path(c.base ? name : "tiny", base),
                             acoustic_model_path(c.acoustic ? name : "tiny", acoustic), -1, false));
        const std::string log = captured();
        EXPECT_EQ(rt.get_last_error(), c.error);
        // Counted as a substring, so an expected line may leave out the prefix in front of it, as
        // base_scale does.
        EXPECT_EQ(count(log, c.line + "\n"), 1u) << log;
        EXPECT_FALSE(rt.initialized);
    }
}

// The same runtime fails twice and is then used through its public calls. Each call has to return
// empty or false with the same error, without touching models that are not there.
TEST(RuntimeInit, MissingFilesAndUninitialisedUse) {
    VoxCPM2Runtime rt;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(rt.init("/nonexistent/base.gguf", acoustic_model_path("tiny"), -1, false));
    EXPECT_EQ(rt.get_last_error(), "failed to initialize BaseLM");
    // The base model is read before the acoustic one, so with a good base file the failure moves
    // on to FSQ.
    EXPECT_FALSE(rt.init(model_path("tiny"), "/nonexistent/acoustic.gguf", -1, false));
    EXPECT_EQ(rt.get_last_error(), "failed to initialize FSQ");
    captured();

    const std::vector<float> reference(2560, 0.1f);
    Streamed s;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(rt.generate(kText, fixed_steps(2)).empty());
    EXPECT_EQ(rt.get_last_error(), "runtime is not initialized");
    EXPECT_TRUE(rt.generate_with_clone(kText, reference, fixed_steps(2)).empty());
    EXPECT_EQ(rt.get_last_error(), "runtime is not initialized");
    EXPECT_TRUE(rt.generate_with_continuation(kText, "a", reference, fixed_steps(2)).empty());
    EXPECT_EQ(rt.get_last_error(), "runtime is not initialized");
    EXPECT_FALSE(rt.generate_streaming(kText, s.callback(), fixed_steps(2)));
    EXPECT_FALSE(rt.generate_with_clone_streaming(kText, reference, s.callback(), fixed_steps(2)));
    EXPECT_FALSE(rt.generate_with_continuation_streaming(kText, "a", reference, s.callback(), fixed_steps(2)));
    EXPECT_EQ(rt.get_last_error(), "runtime is not initialized");
    EXPECT_TRUE(rt.generate_tokens({5}, fixed_steps(2)).empty());
    EXPECT_EQ(rt.get_last_error(), "runtime is not initialized");
    EXPECT_TRUE(rt.encode_reference_audio(reference, 16000).empty());
    EXPECT_TRUE(rt.decode_pool_range_to_waveform(0, -1, 48000).empty());
    EXPECT_EQ(rt.get_last_error(), "runtime is not initialized");
    const std::string log = captured();
    // One line for each of the nine calls above: three plain, three streaming, then
    // generate_tokens, the encoder and the pool decode.
    EXPECT_EQ(count(log, "VoxCPM2Runtime: runtime is not initialized\n"), 9u) << log;
    EXPECT_TRUE(s.chunk_sizes.empty());
}

TEST(RuntimeInit, EmbeddingScaleKeys) {
    using test_models::EmbeddingScaleKey;
    struct Case {
        const char* name;
        EmbeddingScaleKey key;
        float expected;
        bool warned;
    };
    const Case cases[] = {
        {"scale_f32", EmbeddingScaleKey::Float32, 9.5f, false},
        {"scale_llama", EmbeddingScaleKey::Llama, 9.5f, false},
        {"scale_i32_minicpm4", EmbeddingScaleKey::Int32Minicpm4, 9.5f, false},
        {"scale_absent", EmbeddingScaleKey::Absent, 12.0f, true},
    };
    for (const Case& c : cases) {
        test_models::BaseModelOptions o;
        // Differs from the fallback of 12, so a value that was read cannot be confused with the
        // default. The absent case must end at 12 and say so in the log.
        o.embedding_scale = 9.5f;
        o.embedding_scale_key = c.key;
        VoxCPM2Runtime rt;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(rt.init(model_path(c.name, o), acoustic_model_path("tiny"), -1, false)) << c.name;
        const std::string log = captured();
        EXPECT_EQ(rt.embedding_scale, c.expected) << c.name;
        EXPECT_EQ(log.find("VoxCPM2Runtime: embedding_scale metadata missing, using 12.000\n") != std::string::npos,
                  c.warned)
            << c.name;
    }
}

TEST(RuntimeInit, ReinitReleasesThePreviousModelsAndFreeResets) {
    VoxCPM2Runtime rt;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(rt.init(model_path("tiny"), acoustic_model_path("tiny"), -1, true));
    ASSERT_FALSE(rt.generate(kText, fixed_steps(2)).empty());
    test_models::AcousticModelOptions wide;
    wide.lm_hidden = 128;
    wide.residual_lm.hidden = 128;
    // Fails late, after the components have loaded, on a runtime that has already generated.
    // Nothing of the earlier run may remain: neither the decode graph nor the patches.
    EXPECT_FALSE(rt.init(model_path("tiny"), acoustic_model_path("wide", wide), -1, false));
    EXPECT_FALSE(rt.initialized);
    EXPECT_EQ(rt.decode_graph.graph, nullptr);
    EXPECT_TRUE(rt.output_pool.empty());
    // A failed initialisation is not final; the same object must load and generate again.
    ASSERT_TRUE(rt.init(model_path("tiny"), acoustic_model_path("tiny"), -1, false));
    EXPECT_EQ(rt.generate(kText, fixed_steps(2)).size(), 2 * kSamplesPerPatch);
    // The thread count can change between generations without a new load.
    rt.set_n_threads(2);
    EXPECT_EQ(tensor::backend_cpu_get_n_threads(rt.backend), 2);
    EXPECT_EQ(rt.generate(kText, fixed_steps(2)).size(), 2 * kSamplesPerPatch);
    rt.free();
    captured();
    EXPECT_FALSE(rt.initialized);
    EXPECT_EQ(rt.backend, nullptr);
    // After free the tokenizer is off as well, and a generation is refused as on a runtime that
    // was never loaded.
    EXPECT_FALSE(rt.text_tokenizer.enabled);
    EXPECT_TRUE(rt.generate(kText, fixed_steps(2)).empty());
    EXPECT_EQ(rt.get_last_error(), "runtime is not initialized");
}

TEST(RuntimeInit, BaseModelWithoutTokenizerStillInitialises) {
    test_models::BaseModelOptions o;
    // Leaves the tokenizer out of the base file. That is no reason to fail the load: only calls
    // that start from text are refused, while token ids still generate.
    o.vocab.tokenizer_model = std::nullopt;
    VoxCPM2Runtime rt;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(rt.init(model_path("no_tokenizer", o), acoustic_model_path("tiny"), -1, false));
    EXPECT_TRUE(rt.generate(kText, fixed_steps(2)).empty());
    const std::string log = captured();
    EXPECT_NE(log.find("VoxCPM2Runtime: BaseLM GGUF has no text tokenizer; generate(text) is disabled\n"),
              std::string::npos);
    EXPECT_EQ(rt.get_last_error(),
              "text tokenization is unavailable; re-export BaseLM GGUF with tokenizer.json metadata");
    EXPECT_EQ(rt.generate_tokens({5, 6}, fixed_steps(2)).size(), 2 * kSamplesPerPatch);
}

}  // namespace
