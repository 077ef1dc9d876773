// Speed of the mixture-of-experts model with every expert resident: the full-size random set
// (64 experts, 8 per token, about 1 GiB of experts), its prefill rate and its decode step.
//
// Prints the prefill rate of 128 tokens and the median one-token step, with the routed expert bytes
// a step can read at most (8 experts of every layer).
//
// Usage: moe_bench [threads]   (default: every available core)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/cpu_features.h"
#include "lm/lm.h"
#include "model_cache.h"
#include "tensor/backend.h"
#include "test_models/moe_model.h"

namespace {

constexpr int32_t N_PREFILL = 128;
constexpr int WARMUP_STEPS = 3;
constexpr int TIMED_STEPS = 21;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void quiet_log(lm::LogLevel level, const char* text, void*) {
    if (level == lm::LogLevel::WARN || level == lm::LogLevel::ERROR) std::fputs(text, stderr);
}

// Decodes tokens from position p0, the last one an output; false (after a message) when decode fails.
bool decode(lm::Context* ctx, const std::vector<lm::Token>& tokens, int32_t p0) {
    lm::Batch batch = lm::batch_init(int32_t(tokens.size()), 0, 1);
    batch.n_tokens = int32_t(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        batch.token[i] = tokens[i];
        batch.pos[i] = p0 + int32_t(i);
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = i + 1 == tokens.size();
    }
    const int32_t code = lm::decode(ctx, batch);
    lm::batch_free(batch);
    if (code != 0) std::fprintf(stderr, "decode failed with %d\n", code);
    return code == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : tensor::backend_cpu_default_n_threads();
    const test_models::MoeModelOptions options = test_models::full_size_moe_model();
    const std::filesystem::path dir = bench::cached_model_path("moe-full");
    const std::filesystem::path path = dir / "moe.gguf";
    if (!bench::is_complete_gguf(path)) {
        std::fprintf(stderr, "writing %s\n", dir.c_str());
        std::string error;
        if (!test_models::write_moe_fixture(options, dir.string(), &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    lm::log_set(quiet_log, nullptr);
    lm::Model* model = lm::model_load_from_file(path.c_str(), lm::model_default_params());
    if (!model) return 1;
    lm::ContextParams cparams = lm::context_default_params();
    cparams.n_ctx = 1024;
    cparams.n_batch = N_PREFILL;
    cparams.n_ubatch = N_PREFILL;
    cparams.n_threads = cparams.n_threads_batch = threads;
    lm::Context* ctx = lm::init_from_model(model, cparams);
    if (!ctx) return 1;

    std::vector<lm::Token> tokens;
    for (int32_t i = 0; i < N_PREFILL; ++i) tokens.push_back(3 + (i * 37) % 500);
    bool ok = decode(ctx, tokens, 0);  // pages the weights in
    lm::memory_clear(lm::get_memory(ctx), true);
    const double prefill_start = now();
    ok = ok && decode(ctx, tokens, 0);
    const double prefill_seconds = now() - prefill_start;
    std::vector<double> steps;
    for (int i = 0; i < WARMUP_STEPS + TIMED_STEPS && ok; ++i) {
        const double start = now();
        ok = decode(ctx, {tokens[size_t(i)]}, N_PREFILL + i);
        if (i >= WARMUP_STEPS) steps.push_back(now() - start);
    }
    lm::free(ctx);
    lm::model_free(model);
    if (!ok) return 1;

    std::sort(steps.begin(), steps.end());
    const double expert_bytes = double(options.n_layer) * options.n_expert_used * 3 *
                                double(tensor::row_size(options.expert_type, options.n_embd)) * options.n_ff_exp;
    std::printf("threads=%d simd=%s\n", threads, tensor::cpu::simd_level_name(tensor::cpu::simd_level()));
    std::printf("prefill tokens=%d %.1f tokens/s\n", N_PREFILL, N_PREFILL / prefill_seconds);
    std::printf("decode_step %.2f ms (median of %d), at most %.1f MB of routed experts per step\n",
                steps[steps.size() / 2] * 1e3, TIMED_STEPS, expert_bytes * 1e-6);
    return 0;
}
