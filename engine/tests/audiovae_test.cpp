/*
 * Checks the audio VAE by running its graphs on the CPU backend and comparing the results with a
 * slow double-precision version written as plain loops. Model files are written on demand into a
 * fixture directory, loaded through load or load_log, and their weights feed both sides of each
 * comparison. The fixture's run method builds, allocates, fills and computes one graph per call,
 * while the ref_ functions read the same weight tensors directly. Loading tests compare stderr
 * text exactly, so a changed log message breaks them. Streaming tests keep one model alive across
 * several run calls, because its state has to carry over from chunk to chunk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/tensor.h"
#include "test_models/acoustic_model.h"
#include "test_models/fixture_files.h"
#include "voxcpm2_audiovae.h"

namespace {

using tensor::Tensor;
using test_models::AcousticModelOptions;

// Registered during static initialisation, which puts it in place before the tests start.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

constexpr int kLatent = 8;  // the fixture's feat_dim

// The file is written by the first caller and reused by later ones. The name is the sole key:
// options are ignored once the file exists, so two callers that share a name must pass equal
// options, as both uses of "five-decoder-rates" do.
std::string vae_path(const std::string& name, const AcousticModelOptions& options = {}) {
    const std::filesystem::path path = test_models::fixture_dir() / ("audiovae-" + name + ".gguf");
    if (!std::filesystem::exists(path)) {
        std::string error;
        EXPECT_TRUE(test_models::write_acoustic_model(options, path.string(), &error)) << error;
    }
    return path.string();
}

// A fixed seed makes the values repeatable from run to run, so a failing comparison can be
// reproduced. Call sites use different seeds to keep inputs and weights unrelated.
std::vector<float> random_values(size_t n, unsigned seed, float scale = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// --- a plain double-precision reference of the networks: signals are [C][T] -------------------

using Signal = std::vector<std::vector<double>>;

// A null tensor gives an empty vector, which add_bias and ref_condition rely on for optional
// weights. The values are read through t->data, so the tensor must live in memory the CPU can
// address.
std::vector<double> values_of(const Tensor* t) {
    if (!t) return {};
    std::vector<float> f(size_t(tensor::nelements(t)));
    tensor::get_type_traits(t->type)->to_float(t->data, f.data(), int64_t(f.size()));
    return {f.begin(), f.end()};
}

// Zeros go in front of each channel and none behind, which makes the convolutions causal: output
// frame t depends on input frames up to t and on nothing later.
Signal left_pad(const Signal& x, int64_t pad) {
    Signal y = x;
    for (auto& row : y) row.insert(row.begin(), size_t(pad), 0.0);
    return y;
}

// Adds one value per channel. An absent bias arrives as an empty vector and ends the loop at once,
// leaving the signal as it was.
void add_bias(Signal& y, const Tensor* bias) {
    const std::vector<double> b = values_of(bias);
    for (size_t c = 0; c < y.size() && !b.empty(); ++c) {
        for (double& v : y[c]) v += b[c];
    }
}

// Any of the stored layouts: [K, C_in, C_out], [K, C_in] or [K * C_in, C_out] share one flat order.
Signal ref_conv(const Signal& x, const Tensor* weight, const Tensor* bias, int64_t K, int stride, int dilation,
                int padding) {
    const std::vector<double> w = values_of(weight);
    // The output channel count comes from the element count, not from the shape, which is why one
    // formula serves all three layouts. With K = 3 and C_in = 3, a [9, 4] weight has 36 values and
    // gives 36 / 9 = 4 channels, while [3, 3] gives 9 / 9 = 1.
    const int64_t C_in = int64_t(x.size()), C_out = int64_t(w.size()) / (K * C_in);
    const Signal p = left_pad(x, 2 * padding);
    // Counts the window positions that fit in the padded signal. For 9 frames, K = 3, stride 2,
    // dilation 1 and padding 1, the padded length is 11 and T_out = (11 - 2 - 1) / 2 + 1 = 5.
    const int64_t T_out = (int64_t(p[0].size()) - dilation * (K - 1) - 1) / stride + 1;
    Signal y(size_t(C_out), std::vector<double>(size_t(T_out), 0.0));
    for (int64_t o = 0; o < C_out; ++o) {
        for (int64_t t = 0; t < T_out; ++t) {
            for (int64_t c = 0; c < C_in; ++c) {
                // The taps of one filter are adjacent, then come the input channels, then the
                // output channels. The kernel is not flipped: tap k reads forward from the window
                // start, so the last tap sees the newest frame.
                for (int64_t k = 0; k < K; ++k) y[o][t] += w[(o * C_in + c) * K + k] * p[c][t * stride + k * dilation];
            }
        }
    }
    add_bias(y, bias);
    return y;
}

// Depthwise form: each channel has its own filter and no channels mix. The output keeps the input
// length, so 2 * padding must be at least dilation * (K - 1), or the last frames would read past
// the padded row. With K = 7 and padding 3 * dilation, both sides equal 6 * dilation.
Signal ref_conv_dw(const Signal& x, const Tensor* weight, const Tensor* bias, int dilation, int padding) {
    const std::vector<double> w = values_of(weight);
    const int64_t K = weight->ne[0];
    const Signal p = left_pad(x, 2 * padding);
    Signal y(x.size(), std::vector<double>(x[0].size(), 0.0));
    for (size_t c = 0; c < x.size(); ++c) {
        for (size_t t = 0; t < y[c].size(); ++t) {
            for (int64_t k = 0; k < K; ++k) y[c][t] += w[c * K + k] * p[c][t + k * dilation];
        }
    }
    add_bias(y, bias);
    return y;
}

Signal ref_transpose_conv(const Signal& x, const Tensor* weight, const Tensor* bias, int stride) {
    const std::vector<double> w = values_of(weight);
    const int64_t K = weight->ne[0], C_out = weight->ne[1], C_in = int64_t(x.size()), T = int64_t(x[0].size());
    // Works out to the stride itself for even and odd values: stride 8 gives 2 * 4 - 0 = 8, and
    // stride 3 gives 2 * 2 - 1 = 3.
    const int64_t crop = 2 * ((stride + 1) / 2) - stride % 2;
    Signal y(size_t(C_out), std::vector<double>(size_t((T - 1) * stride + K), 0.0));
    for (int64_t o = 0; o < C_out; ++o) {
        for (int64_t i = 0; i < C_in; ++i) {
            for (int64_t t = 0; t < T; ++t) {
                // Each input frame adds a scaled copy of the kernel starting at t * stride, and
                // overlapping copies sum. The channel order differs from ref_conv: here the output
                // channel varies faster than the input channel, following the [K, C_out, C_in]
                // shape.
                for (int64_t k = 0; k < K; ++k) y[o][t * stride + k] += w[(i * C_out + o) * K + k] * x[i][t];
            }
        }
        // The crop is taken from the end alone, so output stays aligned with the first frame. With
        // K = 2 * stride the result is exactly T * stride long: 9 frames at stride 3 and K = 6
        // give 30 samples, then 27.
        y[o].resize(y[o].size() - size_t(crop));
    }
    add_bias(y, bias);
    return y;
}

// Computes x + sin(alpha * x)^2 / (alpha + eps) with one alpha per channel. The signal is passed
// by value, so the caller's copy survives; ref_residual_unit needs that for its skip connection.
Signal ref_snake(Signal x, const Tensor* alpha) {
    const std::vector<double> a = values_of(alpha);
    for (size_t c = 0; c < x.size(); ++c) {
        const double al = double(float(a[c]));
        const double denom = double(float(al) + kAudioVAESnakeEps);
        for (double& v : x[c]) v += std::pow(std::sin(al * v), 2) / denom;
    }
    return x;
}

Signal ref_residual_unit(const Signal& x, const VoxCPM2AudioVAEResidualUnitWeights& w, int dilation) {
    Signal y = ref_conv_dw(ref_snake(x, w.alpha1), w.dw_weight, w.dw_bias, dilation, 3 * dilation);
    y = ref_snake(y, w.alpha2);
    // The tap count is read from the weight and no padding is added, so a pointwise kernel wider
    // than one tap shortens the signal by K - 1 frames.
    y = ref_conv(y, w.pw_weight, w.pw_bias, w.pw_weight->ne[0], 1, 1, 0);
    // The skip connection is lined up at frame 0 and the surplus at the end is dropped. With 12
    // input frames and a two-tap pointwise kernel, frames 0 to 10 are summed.
    const size_t n = std::min(x[0].size(), y[0].size());
    for (size_t c = 0; c < y.size(); ++c) {
        y[c].resize(n);
        for (size_t t = 0; t < n; ++t) y[c][t] += x[c][t];
    }
    return y;
}

// Raw samples enter as a single channel and leave as latent channels, [C][T]. Encoder blocks and
// encoder_rates are walked in step, so the rates must hold at least as many entries as there are
// blocks.
Signal ref_encode(const VoxCPM2AudioVAEWeights& w, const VoxCPM2AudioVAEConfig& c, const std::vector<float>& samples) {
    Signal x{std::vector<double>(samples.begin(), samples.end())};
    x = ref_conv(x, w.enc_in_weight, w.enc_in_bias, 7, 1, 1, 3);
    for (size_t i = 0; i < w.encoder_blocks.size(); ++i) {
        const VoxCPM2AudioVAEEncoderBlockWeights& b = w.encoder_blocks[i];
        const int s = c.encoder_rates[i];
        // The three units of a block use dilations 1, 3 and 9, widening the reach of the seven-tap
        // filters. The decoder below uses the same sequence.
        for (int u = 0; u < 3; ++u) x = ref_residual_unit(x, b.res[u], u == 0 ? 1 : u == 1 ? 3 : 9);
        // Downsamples by s with a kernel of 2 * s taps. For s = 5 and 1280 frames, the left
        // padding is 6 and the length becomes (1286 - 9 - 1) / 5 + 1 = 256, which is 1280 / 5.
        x = ref_conv(ref_snake(x, b.alpha), b.conv_weight, b.conv_bias, 2 * s, s, 1, (s + 1) / 2);
    }
    return ref_conv(x, w.fc_mu_weight, w.fc_mu_bias, 3, 1, 1, 1);
}

Signal ref_condition(Signal x, const VoxCPM2AudioVAESampleRateConditionWeights& w, const std::string& type,
                     int bucket) {
    // Without any embedding the block has no sample-rate condition, and the bucket has no effect.
    if (!w.scale_embed && !w.bias_embed && !w.cond_embed) return x;
    const int64_t C = int64_t(x.size());
    const std::vector<double> s = values_of(w.scale_embed), b = values_of(w.bias_embed), e = values_of(w.cond_embed);
    for (int64_t c = 0; c < C; ++c) {
        // Each embedding table holds one row of C values per bucket, so with C = 4, bucket 2 and
        // channel 1 the entry is 2 * 4 + 1 = 9. "add" uses the cond table alone; other types scale
        // first and then add the bias.
        for (double& v : x[c]) v = type == "add" ? v + e[bucket * C + c] : v * s[bucket * C + c] + b[bucket * C + c];
    }
    // The out layer is optional. When it exists, a snake and a one-tap convolution follow the
    // embedding step.
    if (!w.out_conv_weight) return x;
    return ref_conv(ref_snake(x, w.out_snake_alpha), w.out_conv_weight, w.out_conv_bias, 1, 1, 1, 0);
}

// Latents pass through a depthwise and a pointwise input convolution, then the upsampling blocks,
// and end as one channel of audio. The bucket is an index that has already been chosen, not a
// sample rate.
std::vector<double> ref_decode(const AudioVAEModel& vae, const Signal& latents, int bucket) {
    const VoxCPM2AudioVAEWeights& w = vae.weights;
    Signal x = ref_conv_dw(latents, w.dec_in_dw_weight, w.dec_in_dw_bias, 1, 3);
    x = ref_conv(x, w.dec_in_pw_weight, w.dec_in_pw_bias, 1, 1, 1, 0);
    for (size_t i = 0; i < w.decoder_blocks.size(); ++i) {
        const VoxCPM2AudioVAEDecoderBlockWeights& b = w.decoder_blocks[i];
        // Conditioning comes before the block's snake and upsampler, so its embeddings have the
        // block's input channel count, not its output count.
        x = ref_condition(x, b.sr_cond, vae.config.cond_type, bucket);
        x = ref_transpose_conv(ref_snake(x, b.alpha), b.up_weight, b.up_bias, vae.config.decoder_rates[i]);
        for (int u = 0; u < 3; ++u) x = ref_residual_unit(x, b.res[u], u == 0 ? 1 : u == 1 ? 3 : 9);
    }
    x = ref_conv(ref_snake(x, w.final_alpha), w.final_weight, w.final_bias, 7, 1, 1, 3);
    for (double& v : x[0]) v = std::tanh(v);
    return x[0];
}

// Latents [T, C] as the model takes them: each channel's frames adjacent.
Signal as_signal(const std::vector<float>& flat, int64_t T, int64_t C) {
    // Frames of one channel are contiguous, so channel c starts at c * T. For T = 9, channel 1
    // takes elements 9 to 17.
    Signal s(static_cast<size_t>(C));
    for (int64_t c = 0; c < C; ++c) s[c].assign(flat.begin() + c * T, flat.begin() + (c + 1) * T);
    return s;
}

void expect_close(const std::vector<float>& got, const std::vector<double>& want, double tolerance) {
    // A length mismatch stops this helper before the loop indexes both vectors. It returns to the
    // test body, which carries on with the failure recorded.
    ASSERT_EQ(got.size(), want.size());
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const double d = std::fabs(got[i] - want[i]);
        // Keeps the largest error and its position, so a failing run prints one useful line
        // instead of one line per sample.
        if (d > worst) worst = d, at = i;
    }
    EXPECT_LE(worst, tolerance) << "at index " << at << ": " << got[at] << " vs " << want[at];
}

// --- running graphs ------------------------------------------------------------------------------

class AudioVAETest : public ::testing::Test {
protected:
    // Runs after the test body has ended, so the models declared inside the body are destroyed
    // while the backend they were loaded on still exists.
    ~AudioVAETest() override { tensor::backend_free(backend); }

    // Builds out from one input of the given shape, computes it and returns the result with its shape.
    std::vector<float> run(const std::vector<int64_t>& ne, const std::vector<float>& data,
                           const std::function<Tensor*(tensor::Context*, Tensor*)>& build, AudioVAEModel* vae = nullptr,
                           std::vector<int64_t>* out_ne = nullptr, bool streaming = false) {
        // The context holds tensor descriptions without data. Memory for the graph is assigned
        // further down, so nothing can be written to the input before that.
        tensor::Context* ctx = tensor::init({0, nullptr, true});
        Tensor* in = tensor::new_tensor(ctx, tensor::Type::F32, int(ne.size()), ne.data());
        tensor::set_input(in);
        std::vector<float> result;
        Tensor* out = build(ctx, in);
        // The result is read back below as one block of bytes, so a view with gaps or a permuted
        // order must first be copied into a dense tensor.
        if (out && !tensor::is_contiguous(out)) out = tensor::cont(ctx, out);
        // A builder that refuses its input returns null; the method then skips the computation and
        // returns an empty vector.
        if (out) {
            tensor::Graph* g = tensor::new_graph_custom(ctx, 16384, false);
            tensor::build_forward_expand(g, out);
            if (streaming) {
                // Streaming needs a non-null vae. The state updates are added to the graph
                // separately from out, and the state gets its own buffer, because the graph
                // allocator's memory is released at the end of each call while the state must last
                // until the next chunk.
                vae->stream_expand_updates(g);
                EXPECT_TRUE(vae->stream_alloc());
            }
            tensor::Gallocr* ga = tensor::gallocr_new(tensor::backend_get_default_buffer_type(backend));
            EXPECT_TRUE(tensor::gallocr_alloc_graph(ga, g));
            tensor::backend_tensor_set(in, data.data(), 0, data.size() * sizeof(float));
            // Has to come after allocation, when the model's own input tensors have memory, and
            // before compute. Callers that build a decode graph must therefore pass the model; an
            // encode graph can leave it null.
            if (vae) vae->prepare_decode_inputs();
            EXPECT_EQ(tensor::backend_graph_compute(backend, g), tensor::Status::SUCCESS);
            // The result is copied out before the allocator and the context are freed, since the
            // output tensor is unusable after that. The same holds for its shape.
            result.resize(size_t(tensor::nelements(out)));
            tensor::backend_tensor_get(out, result.data(), 0, result.size() * sizeof(float));
            if (out_ne) *out_ne = {out->ne[0], out->ne[1], out->ne[2], out->ne[3]};
            tensor::gallocr_free(ga);
        }
        tensor::free(ctx);
        return result;
    }

    // Runs a one-shot decode with T frames in the fixture's latent size. A rate of 0 asks for the
    // model's own output rate.
    std::vector<float> decode(AudioVAEModel& vae, const std::vector<float>& latents, int64_t T, int rate) {
        return run({T, kLatent}, latents, [&](tensor::Context* c, Tensor* x) { return vae.decode(c, x, rate); }, &vae);
    }

    // Loads quietly; the load line is checked where it matters.
    void load(AudioVAEModel& vae, const std::string& path) {
        ::testing::internal::CaptureStderr();
        const bool ok = vae.init_from_gguf(path, backend);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // A fatal assertion in a helper leaves only the helper, so the captured log is printed
        // here, where the cause of a failed load can still be seen.
        ASSERT_TRUE(ok) << log;
    }

    tensor::Backend* backend = tensor::backend_cpu_init();
};

// Returns exactly what loading printed, for comparison by the caller. When refusal is expected, it
// also checks that the model is back in its default state, with no store, no blocks and the
// default cond_type, even if the file had supplied other values.
std::string load_log(const std::string& path, tensor::Backend* backend, bool expect) {
    AudioVAEModel vae;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vae.init_from_gguf(path, backend), expect);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (!expect) {
        EXPECT_EQ(vae.store, nullptr);
        EXPECT_TRUE(vae.weights.decoder_blocks.empty());
        EXPECT_EQ(vae.config.cond_type, "scale_bias");
    }
    return log;
}

// --- configuration and loading -------------------------------------------------------------------

TEST(AudioVAEConfig, HopLengthsAndSampleRateBuckets) {
    VoxCPM2AudioVAEConfig c;
    EXPECT_EQ(c.hop_length(), 640);
    EXPECT_EQ(c.decode_hop_length(), 1920);
    // A rate equal to a boundary stays in the lower bucket: 20000 maps to 0 and 20001 to 1, while
    // 40000 is still in bucket 2.
    const std::pair<int, int> buckets[] = {{0, 0},     {16000, 0}, {20000, 0}, {20001, 1},
                                           {24000, 1}, {30001, 2}, {40000, 2}, {48000, 3}};
    for (auto [rate, bucket] : buckets) EXPECT_EQ(c.sample_rate_bucket(rate), bucket) << rate;
    // With no boundaries everything falls in bucket 0, and the product over an empty rate list is
    // 1.
    c.sr_bin_boundaries.clear();
    c.encoder_rates.clear();
    EXPECT_EQ(c.sample_rate_bucket(48000), 0);
    EXPECT_EQ(c.hop_length(), 1);
    // The true product is 2^48, which does not fit in an int. The expected result is the largest
    // 32-bit value instead of a wrapped number.
    c.decoder_rates = {65536, 65536, 65536};
    EXPECT_EQ(c.decode_hop_length(), INT32_MAX);
}

TEST_F(AudioVAETest, LoadsTheFixtureAndReportsItsSizes) {
    AcousticModelOptions five;
    five.decoder_rates = {8, 6, 5, 2, 2};
    five.vae_decoder_dim = 64;
    AcousticModelOptions no_keys;
    // Drops the keys with this prefix, so the reported sizes are the configuration defaults, such
    // as latent=64 where the fixture normally says 8.
    no_keys.omitted_keys = {"voxcpm.audiovae."};
    AcousticModelOptions same_rates;
    // An output rate of 0 means the same rate as the input, hence out_sr=16000 in the expected
    // line.
    same_rates.out_sample_rate = 0;
    const struct {
        std::string name;
        AcousticModelOptions options;
        std::string line;
    } cases[] = {
        {"valid", {}, "enc_dim=4 dec_dim=128 latent=8 sr=16000 out_sr=48000 enc_blocks=4 dec_blocks=6"},
        {"no-keys", no_keys, "enc_dim=128 dec_dim=2048 latent=64 sr=16000 out_sr=48000 enc_blocks=4 dec_blocks=6"},
        {"out-rate-0", same_rates, "enc_dim=4 dec_dim=128 latent=8 sr=16000 out_sr=16000 enc_blocks=4 dec_blocks=6"},
        {"five-decoder-rates", five, "enc_dim=4 dec_dim=64 latent=8 sr=16000 out_sr=48000 enc_blocks=4 dec_blocks=5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_log(vae_path(c.name, c.options), backend, true), "AudioVAEModel: loaded " + c.line + "\n")
            << c.name;
    }
    AudioVAEModel vae;
    load(vae, vae_path("five-decoder-rates", five));
    // Decoder blocks start at model.2, so the final layers move with the block count: five blocks
    // put the last alpha at 2 + 5 = 7, and six blocks put it at 8.
    EXPECT_EQ(tensor::get_name(vae.weights.final_alpha), std::string("audio_vae.decoder.model.7.alpha"));
    EXPECT_EQ(tensor::get_name(vae.weights.final_weight), std::string("audio_vae.decoder.model.8.weight"));
    // Loads into a model that already holds another file; the names that follow prove that the
    // earlier weights were replaced.
    load(vae, vae_path("valid"));
    EXPECT_EQ(tensor::get_name(vae.weights.final_alpha), std::string("audio_vae.decoder.model.8.alpha"));
    // Indices in names are offset from those in the vectors. Encoder block 0 is stored as block.1,
    // because block.0 is the input convolution, while residual units in the encoder count from 0.
    EXPECT_EQ(tensor::get_name(vae.weights.encoder_blocks[0].res[1].alpha1),
              std::string("audio_vae.encoder.block.1.block.1.block.0.alpha"));
    // In a decoder block the residual units begin at block.2, so res[2] is block.4.
    EXPECT_EQ(tensor::get_name(vae.weights.decoder_blocks[0].res[2].pw_bias),
              std::string("audio_vae.decoder.model.2.block.4.block.3.bias"));
    EXPECT_EQ(vae.weights.decoder_blocks[5].sr_cond.out_conv_weight,
              vae.get_optional("audio_vae.decoder.sr_cond_model.7.out_layer.1.weight"));
    vae.free();
    EXPECT_EQ(vae.store, nullptr);
    EXPECT_EQ(vae.backend, nullptr);
    EXPECT_EQ(vae.config.latent_dim, 64);
    EXPECT_TRUE(vae.weights.encoder_blocks.empty());
}

TEST_F(AudioVAETest, LookupAddsOrDropsTheWeightEnding) {
    AcousticModelOptions suffixed;
    suffixed.alpha_weight_suffix = true;
    AcousticModelOptions bare;
    bare.renamed_tensors = {{"audio_vae.decoder.sr_cond_model.2.scale_embed.weight",
                             "audio_vae.decoder.sr_cond_model.2.scale_embed"}};
    AudioVAEModel plain, with_suffix, without;
    load(plain, vae_path("valid"));
    load(with_suffix, vae_path("alpha-suffix", suffixed));
    load(without, vae_path("bare-embed", bare));
    EXPECT_EQ(tensor::get_name(with_suffix.weights.final_alpha), std::string("audio_vae.decoder.model.8.alpha.weight"));
    EXPECT_EQ(tensor::get_name(without.weights.decoder_blocks[0].sr_cond.scale_embed),
              std::string("audio_vae.decoder.sr_cond_model.2.scale_embed"));
    // A name with a surplus ".weight" ending finds the bare tensor. The next check shows that
    // ".weight" is not dropped from the middle of a name.
    EXPECT_EQ(plain.get_optional("audio_vae.decoder.model.0.bias.weight"),
              plain.get_optional("audio_vae.decoder.model.0.bias"));
    EXPECT_EQ(plain.get_optional("audio_vae.decoder.model.0.weight.alpha"), nullptr);
    const std::vector<float> latents = random_values(3 * kLatent, 4);
    const std::vector<float> a = decode(plain, latents, 3, 0);
    // Exact equality is intended: the three files differ in tensor names, not in values, so the
    // decoded samples must match bit for bit.
    EXPECT_EQ(decode(with_suffix, latents, 3, 0), a);
    EXPECT_EQ(decode(without, latents, 3, 0), a);
}

AcousticModelOptions with_missing(std::vector<std::string> names) {
    AcousticModelOptions o;
    o.missing_tensors = std::move(names);
    return o;
}

// Replaces one metadata key and leaves the rest of the fixture alone. The last argument decides
// whether the file contains sample-rate conditions.
AcousticModelOptions with_key(const std::string& key, test_models::KeyValue value, bool sr_cond = true) {
    AcousticModelOptions o;
    o.replaced_keys = {{key, std::move(value)}};
    o.sample_rate_condition = sr_cond;
    return o;
}

// Builds the expected log in the order of the names given, so callers must list them in the order
// the loader looks them up.
std::string missing_lines(const std::string& prefix, const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& n : names) lines += "AudioVAEModel: missing tensor " + prefix + n + "\n";
    return lines;
}

TEST_F(AudioVAETest, RefusesBrokenFilesWithOneReasonEach) {
    const std::string unit = "audio_vae.encoder.block.5.block.";
    // A fifth encoder rate makes the loader look for block.5, which the file lacks. The expected
    // log names all its tensors: 3 units * 6 tensors + 3 for the downsampler = 21 lines.
    std::vector<std::string> block5;
    for (int u = 0; u < 3; ++u) {
        for (const char* t : {"0.alpha", "1.weight", "1.bias", "2.alpha", "3.weight", "3.bias"}) {
            block5.push_back(std::to_string(u) + ".block." + t);
        }
    }
    for (const char* t : {"3.alpha", "4.weight", "4.bias"}) block5.push_back(t);
    const std::string sr3 = "audio_vae.decoder.sr_cond_model.3.";
    // The file still carries scale and bias embeddings but no cond embedding, so "add" fails at
    // the first decoder block, whose condition has index 2.
    AcousticModelOptions add_without_embed = with_key("voxcpm.audiovae.cond_type", std::string("add"));
    const struct {
        std::string name;
        AcousticModelOptions options;
        std::string log;
    } cases[] = {
        {"two-missing-encoder",
         with_missing({"audio_vae.encoder.block.0.bias", "audio_vae.encoder.block.2.block.1.block.3.weight"}),
         missing_lines("audio_vae.encoder.block.", {"0.bias", "2.block.1.block.3.weight"})},
        {"five-encoder-rates", with_key("voxcpm.audiovae.encoder_rates", std::vector<int32_t>{2, 5, 8, 8, 2}),
         missing_lines(unit, block5)},
        {"missing-final-conv", with_missing({"audio_vae.decoder.model.9.weight"}),
         missing_lines("audio_vae.decoder.model.", {"9.weight"})},
        {"missing-upsampler", with_missing({"audio_vae.decoder.model.4.block.1.bias"}),
         missing_lines("audio_vae.decoder.model.", {"4.block.1.bias"})},
        {"empty-encoder-rates", with_key("voxcpm.audiovae.encoder_rates", std::vector<int32_t>{}),
         "AudioVAEModel: empty encoder/decoder rates\n"},
        {"zero-rate", with_key("voxcpm.audiovae.encoder_rates", std::vector<int32_t>{2, 5, 0, 8}),
         "AudioVAEModel: voxcpm.audiovae.encoder_rates[2] is 0, expected 1..64\n"},
        {"out-rate-1", with_key("voxcpm.audiovae.out_sample_rate", 1u),
         "AudioVAEModel: voxcpm.audiovae.out_sample_rate is 1, expected 0 or 8000..192000\n"},
        {"unknown-cond-type", with_key("voxcpm.audiovae.cond_type", std::string("film")),
         "AudioVAEModel: unsupported cond_type film\n"},
        {"out-layer-without-alpha", with_missing({sr3 + "out_layer.0.alpha"}),
         "AudioVAEModel: sample-rate condition 3 has an out layer without alpha\n"},
        {"scale-without-bias", with_missing({sr3 + "bias_embed.weight"}),
         "AudioVAEModel: sample-rate condition 3 lacks the embeddings of cond_type scale_bias\n"},
        {"add-without-cond-embed", add_without_embed,
         "AudioVAEModel: sample-rate condition 2 lacks the embeddings of cond_type add\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(load_log(vae_path(c.name, c.options), backend, false), c.log) << c.name;

    EXPECT_EQ(load_log(vae_path("valid"), nullptr, false), "AudioVAEModel: backend is null\n");
    // An unknown condition form matters only where a condition exists.
    load_log(vae_path("unknown-cond-type-no-tree", with_key("voxcpm.audiovae.cond_type", std::string("film"), false)),
             backend, true);
}

TEST_F(AudioVAETest, AdoptsReadyWeightsOnlyWhenComplete) {
    AudioVAEModel source;
    load(source, vae_path("valid"));
    const struct {
        const char* name;
        std::function<void(VoxCPM2AudioVAEConfig&, VoxCPM2AudioVAEWeights&)> edit;
        const char* log;
    } cases[] = {
        {"complete", [](auto&, auto&) {}, ""},
        {"no fc_mu", [](auto&, auto& w) { w.fc_mu_weight = nullptr; }, "AudioVAEModel: missing top-level weights\n"},
        {"no final alpha", [](auto&, auto& w) { w.final_alpha = nullptr; },
         "AudioVAEModel: missing top-level weights\n"},
        {"one block short", [](auto&, auto& w) { w.decoder_blocks.pop_back(); },
         "AudioVAEModel: block count mismatch\n"},
        {"no decoder rates", [](auto& c, auto&) { c.decoder_rates.clear(); },
         "AudioVAEModel: empty encoder/decoder rates\n"},
    };
    for (const auto& c : cases) {
        VoxCPM2AudioVAEConfig config = source.config;
        // Copies the struct of tensor pointers, not the tensor data. The source model owns the
        // data and must outlive the model built from it, which is why that model's store stays
        // null.
        VoxCPM2AudioVAEWeights weights = source.weights;
        c.edit(config, weights);
        AudioVAEModel vae;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(vae.init_manual(config, weights), std::string(c.log).empty()) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log) << c.name;
        // Refused weights must not be kept, not even in part: the model takes over the whole set
        // or stays empty.
        EXPECT_EQ(vae.weights.fc_mu_weight != nullptr, std::string(c.log).empty()) << c.name;
        EXPECT_EQ(vae.store, nullptr);
    }
}

// --- networks --------------------------------------------------------------------------------

TEST_F(AudioVAETest, SnakeActivationValues) {
    // The first three values are channel 0 with alpha 1, the last three channel 1 with alpha 0.5.
    // For y[4], x = 2 gives sin(1)^2 / 0.5 = 1.416, so the result is about 3.416.
    const std::vector<float> x = {0.0f, float(M_PI / 2), -1.0f, 0.0f, 2.0f, 0.5f};  // [3, 2]
    const float alpha[] = {1.0f, 0.5f};
    const std::vector<float> y = run({3, 2}, x, [&](tensor::Context* c, Tensor* in) {
        Tensor* a = tensor::new_constant_2d(c, tensor::Type::F32, 1, 2, alpha);
        return voxcpm2_snake(c, in, a, kAudioVAESnakeEps);
    });
    ASSERT_EQ(y.size(), 6u);
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_FLOAT_EQ(y[1], float(M_PI / 2 + 1.0 / (1.0 + 0.000000001)));
    EXPECT_FLOAT_EQ(y[2], float(-1.0 + std::pow(std::sin(-1.0), 2)));
    EXPECT_FLOAT_EQ(y[4], float(2.0 + std::pow(std::sin(1.0), 2) / 0.5));
}

TEST_F(AudioVAETest, ConvolutionsTakeEveryWeightLayout) {
    // No file is loaded here; the convolution methods get their weights as arguments.
    AudioVAEModel vae;
    const int64_t T = 9;
    const std::vector<float> x = random_values(T * 3, 7);  // [9, 3]
    const Signal xs = as_signal(x, T, 3);
    // Unlike the context in run, this one owns tensor data, so weights can be filled through
    // t->data. It is separate because run frees its own context, while these weights serve several
    // graphs and the reference.
    tensor::Context* wctx = tensor::init({1 << 20, nullptr, false});
    auto weight = [&](std::vector<int64_t> ne, unsigned seed) {
        Tensor* t = tensor::new_tensor(wctx, tensor::Type::F32, int(ne.size()), ne.data());
        const std::vector<float> v = random_values(size_t(tensor::nelements(t)), seed);
        std::copy(v.begin(), v.end(), static_cast<float*>(t->data));
        return t;
    };
    Tensor* w3 = weight({3, 3, 2}, 1);   // [K, C_in, C_out]
    Tensor* wk = weight({3, 3}, 2);      // [K, C_in], one output channel
    Tensor* wf = weight({9, 4}, 3);      // [K * C_in, C_out]
    Tensor* bias2 = weight({2}, 4);
    Tensor* tw = weight({6, 4, 3}, 5);   // transposed [K, C_out, C_in], stride 3
    Tensor* tb = weight({4}, 6);
    const struct {
        const char* name;
        Tensor* w;
        Tensor* b;
        int stride, dilation, padding;
    } cases[] = {{"3-D", w3, bias2, 1, 2, 2}, {"[K, C_in]", wk, nullptr, 1, 1, 1}, {"flat", wf, nullptr, 2, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> y = run({T, 3}, x, [&](tensor::Context* ctx, Tensor* in) {
            // The tap count 3 is passed explicitly, since it cannot be read from the flat layout,
            // whose first dimension is 9.
            return vae.causal_conv1d(ctx, in, c.w, c.b, 3, c.stride, c.dilation, c.padding);
        });
        Signal r = ref_conv(xs, c.w, c.b, 3, c.stride, c.dilation, c.padding);
        std::vector<double> flat;
        for (const auto& row : r) flat.insert(flat.end(), row.begin(), row.end());
        expect_close(y, flat, 1e-5);
    }
    std::vector<int64_t> ne;
    const std::vector<float> y = run({T, 3}, x, [&](tensor::Context* ctx, Tensor* in) {
        // The arguments are stride 3, padding 2 and output padding 1. They trim 2 * 2 - 1 = 3
        // samples, the same crop that ref_transpose_conv derives from the stride, leaving 27
        // samples.
        return vae.causal_transpose_conv1d(ctx, in, tw, tb, 3, 2, 1);
    }, nullptr, &ne);
    EXPECT_EQ(ne[0], 3 * T);
    std::vector<double> flat;
    for (const auto& row : ref_transpose_conv(xs, tw, tb, 3)) flat.insert(flat.end(), row.begin(), row.end());
    expect_close(y, flat, 1e-5);
    tensor::free(wctx);
}

TEST_F(AudioVAETest, ResidualUnitAddsOverTheShorterLength) {
    AudioVAEModel vae;
    const int64_t T = 12, C = 2;
    tensor::Context* wctx = tensor::init({1 << 20, nullptr, false});
    auto weight = [&](std::vector<int64_t> ne, unsigned seed, float lo) {
        Tensor* t = tensor::new_tensor(wctx, tensor::Type::F32, int(ne.size()), ne.data());
        const std::vector<float> v = random_values(size_t(tensor::nelements(t)), seed);
        // Maps the random values into lo to lo + 1. Alphas thus lie between 0.5 and 1.5, away from
        // zero, because the snake divides by them; the other weights are centred on zero.
        for (size_t i = 0; i < v.size(); ++i) static_cast<float*>(t->data)[i] = lo + std::fabs(v[i]);
        return t;
    };
    VoxCPM2AudioVAEResidualUnitWeights w;
    w.alpha1 = weight({1, C}, 1, 0.5f);
    w.dw_weight = weight({7, 1, C}, 2, -0.5f);
    w.dw_bias = weight({C}, 3, -0.5f);
    w.alpha2 = weight({1, C}, 4, 0.5f);
    w.pw_weight = weight({2, C, C}, 5, -0.5f);  // two taps: one frame shorter
    w.pw_bias = weight({C}, 6, -0.5f);
    const std::vector<float> x = random_values(T * C, 8);
    std::vector<int64_t> ne;
    const std::vector<float> y = run({T, C}, x, [&](tensor::Context* ctx, Tensor* in) {
        return vae.residual_unit_forward(ctx, tensor::reshape_3d(ctx, in, T, C, 1), w, 3);
    }, nullptr, &ne);
    // The depthwise step keeps 12 frames, as its left padding of 18 equals 3 * 6. The two-tap
    // pointwise step then leaves 11.
    EXPECT_EQ(ne[0], T - 1);
    std::vector<double> flat;
    for (const auto& row : ref_residual_unit(as_signal(x, T, C), w, 3)) flat.insert(flat.end(), row.begin(), row.end());
    expect_close(y, flat, 1e-5);
    tensor::free(wctx);
}

TEST_F(AudioVAETest, EncodeAndDecodeMatchThePlainReference) {
    AudioVAEModel vae;
    load(vae, vae_path("valid"));
    const std::vector<float> samples = random_values(2560, 9, 0.5f);
    std::vector<int64_t> ne;
    const std::vector<float> latents =
        run({2560}, samples, [&](tensor::Context* c, Tensor* in) { return vae.encode(c, in); }, nullptr, &ne);
    // 2560 samples at a hop of 640 give 4 latent frames.
    EXPECT_EQ(ne, (std::vector<int64_t>{4, kLatent, 1, 1}));
    std::vector<double> flat;
    for (const auto& row : ref_encode(vae.weights, vae.config, samples)) {
        flat.insert(flat.end(), row.begin(), row.end());
    }
    expect_close(latents, flat, 1e-4);

    const std::vector<float> z = random_values(4 * kLatent, 10);
    const std::vector<float> audio = run({4, kLatent}, z, [&](tensor::Context* c, Tensor* in) {
        return vae.decode(c, in, 0);
    }, &vae, &ne);
    // 4 frames at 1920 samples each give 7680.
    EXPECT_EQ(ne, (std::vector<int64_t>{7680, 1, 1, 1}));
    EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](float v) { return v > -1.0f && v < 1.0f; }));
    // Rate 0 is resolved to the model's 48000 Hz output before the bucket lookup, hence bucket 3.
    // Looking up 0 directly would give bucket 0.
    expect_close(audio, ref_decode(vae, as_signal(z, 4, kLatent), 3), 1e-4);
}

TEST_F(AudioVAETest, DecodeChoosesTheSampleRateBucket) {
    AudioVAEModel vae;
    load(vae, vae_path("valid"));
    const std::vector<float> z = random_values(2 * kLatent, 11);
    // Rates 0 and 48000 must agree on bucket 3. The chosen index is checked in the model, and the
    // audio then shows that the index reached the embeddings.
    for (auto [rate, bucket] : {std::pair{0, 3}, {16000, 0}, {24000, 1}, {48000, 3}}) {
        SCOPED_TRACE(rate);
        const std::vector<float> audio = decode(vae, z, 2, rate);
        EXPECT_EQ(vae.sr_bucket_value, bucket);
        ASSERT_NE(vae.sr_bucket, nullptr);
        expect_close(audio, ref_decode(vae, as_signal(z, 2, kLatent), bucket), 1e-4);
    }
}

TEST_F(AudioVAETest, ConditionFormsFollowCondType) {
    AcousticModelOptions none;
    none.sample_rate_condition = false;
    AudioVAEModel plain;
    load(plain, vae_path("no-sr-cond", none));
    const std::vector<float> z = random_values(2 * kLatent, 12);
    const std::vector<float> unconditioned = decode(plain, z, 2, 16000);
    EXPECT_EQ(plain.sr_bucket, nullptr);
    // Repeats the call without a conditioned graph: with no bucket tensor there is nothing to
    // fill, and the call must cope with that.
    plain.prepare_decode_inputs();
    expect_close(unconditioned, ref_decode(plain, as_signal(z, 2, kLatent), 0), 1e-4);

    AcousticModelOptions add = with_key("voxcpm.audiovae.cond_type", std::string("add"));
    add.sr_cond_embed = true;
    AcousticModelOptions add_only = add;
    // Removes the scale and bias embeddings from the first decoder block. Under "add" they play no
    // part, so loading succeeds and the audio is identical.
    add_only.missing_tensors = {"audio_vae.decoder.sr_cond_model.2.scale_embed.weight",
                                "audio_vae.decoder.sr_cond_model.2.bias_embed.weight"};
    AudioVAEModel with_all, with_cond_only;
    load(with_all, vae_path("add", add));
    load(with_cond_only, vae_path("add-only", add_only));
    const std::vector<float> a = decode(with_all, z, 2, 24000);
    EXPECT_EQ(decode(with_cond_only, z, 2, 24000), a);
    expect_close(a, ref_decode(with_all, as_signal(z, 2, kLatent), 1), 1e-4);

    AudioVAEModel scale_bias, scale_bias_init;
    load(scale_bias, vae_path("valid"));
    load(scale_bias_init, vae_path("init", with_key("voxcpm.audiovae.cond_type", std::string("scale_bias_init"))));
    // "scale_bias_init" must behave exactly like "scale_bias", so the two outputs are compared
    // without a tolerance.
    EXPECT_EQ(decode(scale_bias_init, z, 2, 24000), decode(scale_bias, z, 2, 24000));
}

TEST_F(AudioVAETest, StreamingDecodeEqualsOneShotDecode) {
    AudioVAEModel vae;
    load(vae, vae_path("valid"));
    const int64_t T = 5;
    const std::vector<float> z = random_values(T * kLatent, 13);
    const std::vector<float> whole = decode(vae, z, T, 0);

    ASSERT_TRUE(vae.stream_begin());
    std::vector<float> streamed;
    const tensor::Buffer* first_buffer = nullptr;
    // Pairs of first frame and frame count. They cover all 5 frames once and in order, and mix
    // chunk sizes 1 and 2, so the carried state must not depend on a fixed chunk length.
    for (const auto& [from, n] : {std::pair<int64_t, int64_t>{0, 1}, {1, 1}, {2, 2}, {4, 1}}) {
        std::vector<float> chunk;
        for (int64_t c = 0; c < kLatent; ++c) {
            // A chunk is cut from each channel separately because channels are stored one after
            // another. For from = 2 and n = 2, channel 1 supplies elements 7 and 8.
            chunk.insert(chunk.end(), z.begin() + c * T + from, z.begin() + c * T + from + n);
        }
        ::testing::internal::CaptureStderr();
        const std::vector<float> audio = run({n, kLatent}, chunk, [&](tensor::Context* c, Tensor* in) {
            return vae.decode_chunk(c, in, 0);
        }, &vae, nullptr, true);
        const std::string log = ::testing::internal::GetCapturedStderr();
        if (from == 0) {
            // The count agrees with one slot for each decoder convolution wider than one tap: the
            // input, an upsampler and three residual units in each of 6 blocks, and the output, so
            // 1 + 6 * 4 + 1 = 26.
            EXPECT_EQ(log.rfind("AudioVAEModel: streaming state 26 slots, ", 0), 0u) << log;
            // The size in the log is left open; just the start of the line and its five-character
            // ending are compared.
            EXPECT_EQ(log.substr(log.size() - 5), " KiB\n");
            EXPECT_EQ(vae.stream.slots.size(), 26u);
            first_buffer = vae.stream.buffer;
            // The first chunk sees the zero history of a one-shot decode.
            EXPECT_EQ(audio, decode(vae, chunk, n, 0));
            // The one-shot decode above used the same model in the middle of a stream. It must
            // leave the stream open and its state untouched, or the following chunks would not
            // join up.
            ASSERT_TRUE(vae.stream.begun);
        } else {
            EXPECT_EQ(log, "");
            // Later chunks must reuse the first buffer without logging again. A new allocation
            // would lose the history they continue from.
            EXPECT_EQ(vae.stream.buffer, first_buffer);
        }
        ASSERT_EQ(audio.size(), size_t(n * 1920));
        streamed.insert(streamed.end(), audio.begin(), audio.end());
    }
    std::vector<double> want(whole.begin(), whole.end());
    // The joined chunks are held to the one-shot result within a small tolerance, so an error at
    // any chunk border would show up here.
    expect_close(streamed, want, 1e-5);
    vae.stream_end();
    EXPECT_FALSE(vae.stream.begun);
    EXPECT_TRUE(vae.stream.slots.empty());
}

TEST_F(AudioVAETest, StreamingRefusals) {
    AudioVAEModel vae;
    load(vae, vae_path("valid"));
    // Descriptions are enough here: these calls must be refused while the graph is being built,
    // before any data is needed.
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    Tensor* in = tensor::new_tensor_2d(ctx, tensor::Type::F32, 1, kLatent);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vae.decode_chunk(ctx, in, 0), nullptr);
    // No stream was begun, so there are no slots to allocate and the call must report failure.
    EXPECT_FALSE(vae.stream_alloc());
    Tensor* wrong = tensor::new_tensor_2d(ctx, tensor::Type::F32, 1, kLatent + 1);
    EXPECT_EQ(vae.decode(ctx, wrong, 0), nullptr);
    Tensor* stereo = tensor::new_tensor_2d(ctx, tensor::Type::F32, 640, 2);
    EXPECT_EQ(vae.encode(ctx, stereo), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "AudioVAEModel: decode_chunk called without stream_begin\n"
              "AudioVAEModel: failed to allocate streaming state buffer\n"
              "AudioVAEModel: decode expects [T, 8] latents, got [1, 9, 1]\n"
              "AudioVAEModel: encode expects one channel, got 2\n");
    tensor::free(ctx);

    AudioVAEModel manual;
    // Borrows the weights of the loaded model, which must stay alive. Manual setup takes no
    // backend, so there is nowhere to allocate streaming state and stream_begin has to refuse.
    ASSERT_TRUE(manual.init_manual(vae.config, vae.weights));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(manual.stream_begin());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "AudioVAEModel: streaming decode requires a backend\n");
}

}  // namespace
