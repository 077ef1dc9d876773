// Speed of the language model's decode step on the full-size random base model.
//
// Prints the prefill rate of 100 embedding tokens, then "decode_step ours=<GB/s> ref=<GB/s>
// ratio=<r>": the weight bytes one step reads (every matrix and norm of the layers, and the output
// norm; not the token table, which an embedding step never touches, nor the key/value memory)
// over the median step time, against the fastest plain multi-threaded read of a 1 GiB array.
//
// Usage: lm_bench [threads]   (default: every available core)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_args.h"
#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"
#include "lm/lm.h"
#include "memory_read.h"
#include "model_cache.h"
#include "tensor/backend.h"
#include "test_models/base_model.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t N_CTX = 32768;
constexpr uint32_t N_BATCH = 1024;
constexpr int32_t N_PREFILL = 100;
constexpr int WARMUP_STEPS = 5;
constexpr int TIMED_STEPS = 31;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Bytes of the weights a one-token step reads, from the shapes the model was written with.
size_t step_weight_bytes(const test_models::BaseModelOptions& o) {
    const size_t embd = o.n_embd, ff = o.n_ff, q = size_t(o.n_head) * o.head_dim, kv = size_t(o.n_head_kv) * o.head_dim;
    const size_t q8_row_embd = tensor::row_size(tensor::Type::Q8_0, int64_t(embd));
    const size_t q8_row_ff = tensor::row_size(tensor::Type::Q8_0, int64_t(ff));
    const size_t q8_row_q = tensor::row_size(tensor::Type::Q8_0, int64_t(q));
    const size_t matrices = q8_row_embd * (q + 2 * kv + 2 * ff) + q8_row_q * embd + q8_row_ff * embd;
    const size_t norms = 2 * embd * sizeof(float);
    return o.n_layer * (matrices + norms) + embd * sizeof(float);
}

// Keeps the loader's per-tensor lines off the output; warnings and errors still show.
void quiet_log(lm::LogLevel level, const char* text, void*) {
    if (level == lm::LogLevel::WARN || level == lm::LogLevel::ERROR) std::fputs(text, stderr);
}

using ContextPtr = std::unique_ptr<lm::Context, void (*)(lm::Context*)>;

// Decodes n embedding tokens of sequence 0 from position p0, the last one an output; false (after a message) when decode fails.
bool decode(lm::Context* ctx, lm::Batch& batch, int32_t p0, int32_t n) {
    batch.n_tokens = n;
    for (int32_t i = 0; i < n; ++i) {
        batch.pos[i] = p0 + i;
        batch.n_seq_id[i] = 1;
        batch.seq_id[i][0] = 0;
        batch.logits[i] = i == n - 1;
    }
    const int32_t code = lm::decode(ctx, batch);
    if (code != 0) std::fprintf(stderr, "decode failed with %d\n", code);
    return code == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int cpus = tensor::cpu::available_cpus();
    int threads = std::min(tensor::backend_cpu_default_n_threads(), cpus);
    const test_models::BaseModelOptions options = test_models::full_size_base_model();
    const bench::CachedModel cached{bench::cached_model_path("base-full.gguf"), test_models::base_model_bytes(options),
                                    [&](const std::string& p, std::string* e) {
                                        return test_models::write_base_model(options, p, e);
                                    }};
    if (const std::optional<int> exit = bench::read_args(
            argc, argv,
            "The language model's prefill rate and decode step on the full-size random base model. The first run\n"
            "writes that model to " + cached.text() + ".",
            {{"threads", 1, cpus, &threads, "every available core"}})) {
        return *exit;
    }
    if (!bench::ensure_cached_model(cached)) return 1;
    const fs::path& path = cached.path;

    const double read_gbs = bench::read_bandwidth(threads);
    lm::log_set(quiet_log, nullptr);
    lm::Model* model = lm::model_load_from_file(path.c_str(), lm::model_default_params());
    if (!model) return 1;
    lm::ContextParams cparams = lm::context_default_params();
    cparams.n_ctx = N_CTX;
    cparams.n_batch = N_BATCH;
    cparams.embeddings = true;
    cparams.n_threads = threads;
    cparams.n_threads_batch = threads;
    ContextPtr ctx(lm::init_from_model(model, cparams), lm::free);
    if (!ctx) return 1;

    const int32_t n_embd = lm::model_n_embd(model);
    lm::Batch batch = lm::batch_init(N_PREFILL, n_embd, 1);
    std::mt19937 rng(1);
    std::normal_distribution<float> dist(0.0f, 1.0f / options.embedding_scale);
    for (int64_t i = 0; i < int64_t(N_PREFILL) * n_embd; ++i) batch.embd[i] = dist(rng);

    bool ok = decode(ctx.get(), batch, 0, N_PREFILL);  // pages the weights in
    lm::memory_clear(lm::get_memory(ctx.get()), true);
    const double prefill_start = now();
    ok = ok && decode(ctx.get(), batch, 0, N_PREFILL);
    const double prefill_seconds = now() - prefill_start;

    std::vector<double> steps;
    for (int i = 0; i < WARMUP_STEPS + TIMED_STEPS && ok; ++i) {
        const double start = now();
        ok = decode(ctx.get(), batch, N_PREFILL + i, 1);
        if (i >= WARMUP_STEPS) steps.push_back(now() - start);
    }
    lm::batch_free(batch);
    ctx.reset();
    lm::model_free(model);
    if (!ok) return 1;

    std::sort(steps.begin(), steps.end());
    const double step = steps[steps.size() / 2];
    const double ours = double(step_weight_bytes(options)) / step * 1e-9;
    std::printf("threads=%d simd=%s\n", threads, tensor::cpu::simd_level_name(tensor::cpu::simd_level()));
    std::printf("prefill tokens=%d %.1f tokens/s\n", N_PREFILL, N_PREFILL / prefill_seconds);
    std::printf("decode_step %.2f ms (median of %d), %.1f MB of weights read per step\n", step * 1e3, TIMED_STEPS,
                double(step_weight_bytes(options)) * 1e-6);
    std::printf("decode_step ours=%.1f ref=%.1f ratio=%.2f (GB/s)\n", ours, read_gbs, ours / read_gbs);
    return 0;
}
