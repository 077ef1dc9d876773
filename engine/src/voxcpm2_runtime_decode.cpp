// One latent patch per decode step, the cached graph of a step's first half, and the decode loop.
#include <algorithm>
#include <cmath>
#include <string>

#include "lm/common_log.h"
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_runtime.h"

using tensor::Tensor;

namespace {

// Bytes given to the context that holds the decode graph's tensors: 512 << 20 is 536,870,912.
constexpr size_t kDecodeContextBytes = size_t(512) << 20;
// Node capacity requested for the graph; the log line after a build shows how many nodes it really
// has.
constexpr size_t kDecodeNodes = 262144;
// Maps a 32-bit generator output to the range 0 to 1: an output of 2147483648 becomes 0.5, which
// gives u or v = 0.
constexpr double kTwoPow32 = 4294967296.0;

bool all_finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

}  // namespace

// Polar method on pairs of raw generator outputs; the bit pattern of a seed's noise depends on it.
std::vector<float> VoxCPM2Runtime::random_noise() {
    // The clamp comes before the cast, since a negative count turned into size_t would ask for a
    // huge vector.
    std::vector<float> noise(size_t(std::max<int64_t>(patch_values(), 0)));
    for (size_t i = 0; i < noise.size(); i += 2) {
        float u, v, s;
        // Points outside the unit circle are drawn again, and so is s = 0, which would put log(0)
        // and a division by zero into f. Each attempt takes two outputs, u first, so the number of
        // outputs used per pair varies.
        do {
            u = 2.0f * float(double(rng()) / kTwoPow32) - 1.0f;
            v = 2.0f * float(double(rng()) / kTwoPow32) - 1.0f;
            s = u * u + v * v;
        } while (s > 1.0f || s == 0.0f);
        // Example: u = v = 0.5 gives s = 0.5 and f = sqrt(2 * 0.6931 / 0.5) = 1.665, so both
        // values become about 0.833.
        const float f = std::sqrt(-2.0f * std::log(s) / s);
        noise[i] = u * f;
        // With an odd length the last pair's second value is dropped.
        if (i + 1 < noise.size()) noise[i + 1] = v * f;
    }
    return noise;
}

VoxCPM2DecodeStepResult VoxCPM2Runtime::decode_step(const VoxCPM2GenerateParams& params) {
    // Seeding from the position makes a step's noise independent of how many outputs earlier steps
    // used: seed 42 at position 100 always starts from 142. The unsigned sum may wrap, and
    // negative seeds are allowed. With seed 0 the generator simply runs on.
    if (params.seed != 0) reseed(uint32_t(params.seed) + uint32_t(position));
    return decode_step(random_noise(), params);
}

// Runs one step on the hidden states left by the prefill or the previous step: the front half
// makes the patch, then the language models take it in and leave the states for the next step. The
// pool, the position and the step count change only after both halves succeed. An empty patch
// tells the caller that the step failed.
VoxCPM2DecodeStepResult VoxCPM2Runtime::decode_step(const std::vector<float>& noise,
                                                    const VoxCPM2GenerateParams& params) {
    clear_error();
    VoxCPM2DecodeStepResult result;
    if (!initialized || !prefilled) {
        fail("decode_step requires initialized runtime and successful prefill");
        return result;
    }
    // The position is the cache slot this step will write, so the last usable one is cache_limit()
    // - 1. Reaching the limit is an error, not a normal end, so the whole-waveform entry points
    // then return no samples.
    if (position >= cache_limit()) {
        fail("decode_step reached the key/value cache limit of " + std::to_string(cache_limit()) + " positions");
        return result;
    }
    if (!run_decode_front_half(noise, params, result)) return VoxCPM2DecodeStepResult{};
    // Checked before the language models run, so that a NaN or infinity does not get into their
    // caches.
    if (!all_finite(result.patch) || !all_finite(result.embedding)) {
        fail("decode_step produced non-finite patch or embedding");
        return VoxCPM2DecodeStepResult{};
    }
    // The patch is already filled in here, so an empty result has to replace it for callers that
    // test patch.empty().
    if (!advance_language_models(result)) return VoxCPM2DecodeStepResult{};
    // The next step's solver is conditioned on this patch, while the pool keeps it for decoding
    // the whole waveform.
    prev_patch = result.patch;
    output_pool.push_back(result.patch);
    ++position;
    ++step_count;
    return result;
}

// The new patch's embedding goes into the base model, then the quantiser, the fusion and the
// residual model follow at the same position.
bool VoxCPM2Runtime::advance_language_models(VoxCPM2DecodeStepResult& result) {
    const size_t h = size_t(base_lm.n_embd);
    std::vector<float> scaled = result.embedding;
    // Only the copy for the base model is divided; the fusion below takes the unscaled embedding.
    // With a scale of 12, a value of 6 goes in as 0.5. A scale of 0 means no scaling and avoids
    // dividing by zero.
    if (embedding_scale != 0.0f) {
        for (float& v : scaled) v /= embedding_scale;
    }
    // The size is tested first because the model receives only a bare pointer.
    if (scaled.size() != h || !base_lm.decode_step(scaled.data(), position)) return fail("BaseLM decode_step failed");
    const std::vector<float> hidden = base_lm.get_last_hidden();
    if (hidden.size() != h) return fail("BaseLM decode_step did not return a hidden state");
    // The quantised state replaces the raw one: the fusion below and the next step's front half,
    // stop decision included, both read it.
    lm_hidden = run_fsq(hidden, 1);
    if (lm_hidden.size() != h) return fail("FSQ decode hidden forward failed");
    const std::vector<float> fused = run_residual_fusion(lm_hidden, result.embedding, 1);
    if (fused.size() != h) return fail("residual fusion decode failed");
    residual_hidden = residual_lm.forward_step(fused, position);
    if (residual_hidden.size() != h) return fail("ResidualLM forward_step failed");
    return true;
}

bool VoxCPM2Runtime::run_decode_front_half(const std::vector<float>& noise, const VoxCPM2GenerateParams& params,
                                           VoxCPM2DecodeStepResult& result) {
    if (noise.size() != size_t(patch_values())) return fail("decode noise size does not match feat_dim * patch_size");
    if (!ensure_decode_front_half_graph(params.timesteps, params.cfg)) return false;
    CachedDecodeFrontHalfGraph& g = decode_graph;
    // Must come before the uploads, since the input tensors get their memory here.
    if (!tensor::gallocr_alloc_graph(g.galloc, g.graph)) {
        return fail("failed to allocate decode_front_half graph tensors");
    }
    // Temperature is applied to a copy outside the graph, so changing it between steps needs no
    // rebuild.
    std::vector<float> scaled_noise = noise;
    if (params.temperature != 1.0f) {
        for (float& v : scaled_noise) v *= params.temperature;
    }
    // Refuses a vector whose length differs from the tensor's, such as a hidden state that is
    // still empty.
    const auto upload = [](Tensor* t, const std::vector<float>& v) {
        return size_t(tensor::nelements(t)) == v.size() &&
               tensor::backend_tensor_set(t, v.data(), 0, v.size() * sizeof(float));
    };
    if (!upload(g.noise, scaled_noise) || !upload(g.lm_hidden, lm_hidden) ||
        !upload(g.residual_hidden, residual_hidden) || !upload(g.prev_patch, prev_patch)) {
        return fail("failed to upload decode_front_half inputs");
    }
    if (tensor::backend_graph_compute(backend, g.graph) != tensor::Status::SUCCESS) {
        return fail("decode_front_half graph compute failed");
    }
    result.patch = tensor_to_vector(g.patch);
    if (result.patch.empty() || !all_finite(result.patch)) {
        return fail("decode_front_half produced non-finite latent patch");
    }
    result.embedding = tensor_to_vector(g.embedding);
    const std::vector<float> logits = tensor_to_vector(g.stop_logits);
    // The second logit must be strictly greater: {0.2, 1.3} stops, a tie does not. Any other
    // output size leaves the defaults, so the step does not ask to stop.
    if (logits.size() == 2) {
        result.stop_logits = {logits[0], logits[1]};
        result.stop = logits[1] > logits[0];
    }
    result.position = position;
    return true;
}

// Timesteps and guidance are built into the graph, so a change in either one means a full rebuild.
// Callers that alternate between two settings pay for that on each switch.
bool VoxCPM2Runtime::ensure_decode_front_half_graph(int timesteps, float cfg) {
    CachedDecodeFrontHalfGraph& g = decode_graph;
    if (g.graph && g.timesteps == timesteps && g.cfg == cfg) return true;
    g.release();
    g.ctx = tensor::init({kDecodeContextBytes, nullptr, true});
    if (!g.ctx) return fail("failed to create decode_front_half graph context");
    const int64_t feat = locenc.config.feat_dim, frames = locenc.config.patch_size, h = base_lm.n_embd;
    const auto input = [&](int64_t ne0, int64_t ne1) {
        Tensor* t = tensor::new_tensor_2d(g.ctx, tensor::Type::F32, ne0, ne1);
        tensor::set_input(t);
        return t;
    };
    g.noise = input(feat, frames);
    g.lm_hidden = input(h, 1);
    g.residual_hidden = input(h, 1);
    g.prev_patch = input(feat, frames);
    // A builder that returns null makes the ones depending on it null too, so the single check
    // below catches a failure anywhere in the chain.
    Tensor* mu = projections.build_dit_condition(g.ctx, g.lm_hidden, g.residual_hidden);
    // The generation's temperature scales the uploaded noise, so the solver runs at 1.
    g.patch = mu ? cfm.solve(g.ctx, g.noise, mu, g.prev_patch, locdit, timesteps, cfg, 1.0f, cfm.sway,
                             cfm.use_cfg_zero_star, nullptr)
                 : nullptr;
    Tensor* encoded = g.patch ? locenc.forward_patch(g.ctx, g.patch) : nullptr;
    g.embedding = encoded ? projections.enc_to_lm(g.ctx, encoded) : nullptr;
    // The stop decision reads the state from before this step's patch, not the patch itself.
    g.stop_logits = stop_predictor.forward(g.ctx, g.lm_hidden);
    if (!g.patch || !g.embedding || !g.stop_logits) {
        g.release();
        return fail("failed to build decode_front_half graph");
    }
    g.graph = tensor::new_graph_custom(g.ctx, kDecodeNodes, false);
    // Marked as outputs so the allocator does not reuse their memory for later nodes; the patch is
    // also an input to the embedding and is read back after the run.
    for (Tensor* out : {g.patch, g.embedding, g.stop_logits}) {
        tensor::set_output(out);
        tensor::build_forward_expand(g.graph, out);
    }
    g.galloc = tensor::gallocr_new(tensor::backend_get_default_buffer_type(backend));
    if (!g.galloc) {
        g.release();
        return fail("failed to create graph allocator for decode_front_half");
    }
    if (!tensor::gallocr_reserve(g.galloc, g.graph)) {
        g.release();
        return fail("failed to reserve graph memory for decode_front_half");
    }
    // The cache key is recorded only once the graph is complete and its memory is reserved.
    g.timesteps = timesteps;
    g.cfg = cfg;
    lm::log_inf("VoxCPM2Runtime: built decode_front_half graph (timesteps=%d, cfg=%.2f, nodes=%d, buffer=%.1f MiB)\n",
                timesteps, double(cfg), tensor::graph_n_nodes(g.graph),
                double(tensor::gallocr_get_buffer_size(g.galloc, 0)) / 1048576.0);
    return true;
}

void VoxCPM2Runtime::decode_loop(const VoxCPM2GenerateParams& params, const VoxCPM2DecodeObserver& observer) {
    for (int i = 0; i < params.max_steps; ++i) {
        const VoxCPM2DecodeStepResult result = decode_step(params);
        if (result.patch.empty()) return;
        if (observer) observer(result);
        // The stop is tested after the step, so the stopping patch is already in the pool. With
        // min_len = 2 the earliest stop is at i = 3, after four patches.
        if (params.use_stop_predictor && i > params.min_len && result.stop) return;
    }
}

std::vector<float> VoxCPM2Runtime::generate_tokens(const std::vector<int32_t>& tokens,
                                                   const VoxCPM2GenerateParams& params) {
    clear_error();
    if (params.seed != 0) reseed(uint32_t(params.seed));
    VoxCPM2GenerateParams limited = params;
    // Counts the tokens before the audio start is added: 20 tokens allow 75 steps, while 100 would
    // give 315 and stay at 200. A limit below 200 is kept as given.
    if (limited.max_steps >= 200) {
        const int64_t n = int64_t(tokens.size());
        limited.max_steps = int32_t(std::min<int64_t>(limited.max_steps, 3 * n + 15));
        lm::log_inf("VoxCPM2Runtime: auto max_steps=%d (text_tokens=%d)\n", limited.max_steps, int(n));
    }
    if (!prefill_tokens(with_audio_start(tokens, limited.append_audio_start))) return {};
    decode_loop(limited, nullptr);
    // An error in any step discards the patches made before it, so the caller gets a whole result
    // or nothing.
    return last_error.empty() ? decode_pool_range_to_waveform(0, -1, limited.sample_rate) : std::vector<float>{};
}
