// Speed of the mixture-of-experts model with every expert resident: the full-size random set
// (64 experts, 8 per token, about 1 GiB of experts), its prefill rate and its decode step.
//
// Prints the prefill rate of 128 tokens and the median one-token step, with the routed expert bytes
// a step can read at most (8 experts of every layer). Then decodes 64 tokens after a short prompt
// fully resident and streamed (decode windows of 2k slots per layer, the smallest bank, page cache
// bypassed), and prints their step times, whether their logits agree bit for bit, the expert bytes
// each holds, and the streamed run's read rate against a sequential read of the expert files.
//
// Usage: moe_bench [threads]   (default: every available core)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "bench_args.h"
#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"
#include "lm/lm.h"
#include "model_cache.h"
#include "src/context.h"
#include "src/model.h"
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

constexpr int32_t N_PROMPT = 8;
constexpr int32_t N_STREAM_STEPS = 64;

struct DecodeRun {
    double ms_per_token = 0;
    std::vector<float> logits;  // every step's
    double read_bytes = 0;      // expert bytes the runtime read, and the wall time of its reads
    double read_seconds = 0;
};

// A short prompt one token a ubatch, then N_STREAM_STEPS one-token steps.
bool decode_steps(lm::Model* model, int threads, DecodeRun& run) {
    lm::ContextParams cparams = lm::context_default_params();
    cparams.n_ctx = 256;
    cparams.n_batch = N_PROMPT;
    cparams.n_ubatch = 1;
    cparams.n_threads = cparams.n_threads_batch = threads;
    lm::Context* ctx = lm::init_from_model(model, cparams);
    if (!ctx) return false;
    std::vector<lm::Token> tokens;
    for (int32_t i = 0; i < N_PROMPT + N_STREAM_STEPS; ++i) tokens.push_back(5 + (i * 53) % 400);
    bool ok = decode(ctx, {tokens.begin(), tokens.begin() + N_PROMPT}, 0);
    const size_t n_vocab = size_t(lm::model_n_rows(model));
    const double start = now();
    for (int32_t i = N_PROMPT; ok && i < N_PROMPT + N_STREAM_STEPS; ++i) {
        ok = decode(ctx, {tokens[size_t(i)]}, i);
        if (ok) run.logits.insert(run.logits.end(), lm::get_logits(ctx), lm::get_logits(ctx) + n_vocab);
    }
    run.ms_per_token = (now() - start) * 1e3 / N_STREAM_STEPS;
    if (ctx->moe_runtime) {
        const lm::moe_slot_runtime::counters c = ctx->moe_runtime->counters_snapshot();
        run.read_bytes = double(c.bytes);
        run.read_seconds = double(c.install_ns) * 1e-9;
    }
    lm::free(ctx);
    return ok;
}

// Bytes of the distinct memory behind the routed expert tensors.
double expert_bytes(const lm::Model& m) {
    std::set<const tensor::Tensor*> roots;
    for (const lm::LayerWeights& l : m.layers) {
        for (const tensor::Tensor* t : {l.ffn_gate_exps, l.ffn_up_exps, l.ffn_down_exps, l.ffn_gate_up_exps}) {
            if (t) roots.insert(t->view_src ? t->view_src : t);
        }
    }
    double total = 0;
    for (const tensor::Tensor* t : roots) total += double(tensor::nbytes(t));
    return total;
}

// Bytes per second of reading the expert files front to back after dropping their cached pages.
double sequential_read_rate(const std::filesystem::path& folder) {
    std::vector<char> buffer(8u << 20);
    double bytes = 0;
    const double start = now();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".json") continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        for (ssize_t r; (r = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += double(r);
        ::close(fd);
    }
    return bytes / (now() - start);
}

// The resident and streamed decodes side by side; false when either fails.
bool compare_streaming(const std::filesystem::path& dir, int threads, int32_t k) {
    const std::string window = std::to_string(2 * k);
    setenv("LLAMA_MOE_DECODE_WINDOW", window.c_str(), 1);
    setenv("LLAMA_MOE_F_NOCACHE", "1", 1);
    lm::Model* resident = lm::model_load_from_file((dir / "moe.gguf").c_str(), lm::model_default_params());
    lm::ModelParams params = lm::model_default_params();
    const std::string experts = (dir / "moe-experts").string();
    params.moe_experts_path = experts.c_str();
    params.moe_slot_bank = k;
    lm::Model* streamed = lm::model_load_from_file((dir / "moe.gguf").c_str(), params);
    DecodeRun want, got;
    const bool ok = resident && streamed && decode_steps(resident, threads, want) && decode_steps(streamed, threads, got);
    if (ok) {
        const bool match = want.logits.size() == got.logits.size() &&
                           std::memcmp(want.logits.data(), got.logits.data(), want.logits.size() * sizeof(float)) == 0;
        const double ours = got.read_seconds > 0 ? got.read_bytes / got.read_seconds : 0;
        const double ref = sequential_read_rate(dir / "moe-experts");
        std::printf("decode resident=%.2f streamed=%.2f match=%d\n", want.ms_per_token, got.ms_per_token, match ? 1 : 0);
        std::printf("expert_bytes streamed=%.1f resident=%.1f\n", expert_bytes(*streamed) / 1048576.0,
                    expert_bytes(*resident) / 1048576.0);
        std::printf("expert_read ours=%.2f ref=%.2f ratio=%.2f\n", ours * 1e-9, ref * 1e-9, ref > 0 ? ours / ref : 0.0);
    }
    lm::model_free(resident);
    lm::model_free(streamed);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int cpus = tensor::cpu::available_cpus();
    int threads = std::min(tensor::backend_cpu_default_n_threads(), cpus);
    const test_models::MoeModelOptions options = test_models::full_size_moe_model();
    const bench::CachedModel cached{bench::cached_model_path("moe-full"), test_models::moe_fixture_bytes(options),
                                    [&](const std::string& p, std::string* e) {
                                        return test_models::write_moe_fixture(options, p, e);
                                    },
                                    "moe.gguf"};
    if (const std::optional<int> exit = bench::read_args(
            argc, argv,
            "The mixture-of-experts model's prefill rate and decode step with every expert resident, then its\n"
            "decode resident against streamed from the expert files. The first run writes the model and its\n"
            "expert files to " + cached.text() + ".",
            {{"threads", 1, cpus, &threads, "every available core"}})) {
        return *exit;
    }
    if (!bench::ensure_cached_model(cached)) return 1;
    const std::filesystem::path& dir = cached.path;
    const std::filesystem::path path = dir / cached.gguf;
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
    const double step_expert_bytes = double(options.n_layer) * options.n_expert_used * 3 *
                                double(tensor::row_size(options.expert_type, options.n_embd)) * options.n_ff_exp;
    std::printf("threads=%d simd=%s\n", threads, tensor::cpu::simd_level_name(tensor::cpu::simd_level()));
    std::printf("prefill tokens=%d %.1f tokens/s\n", N_PREFILL, N_PREFILL / prefill_seconds);
    std::printf("decode_step %.2f ms (median of %d), at most %.1f MB of routed experts per step\n",
                steps[steps.size() / 2] * 1e3, TIMED_STEPS, step_expert_bytes * 1e-6);
    return compare_streaming(dir, threads, int32_t(options.n_expert_used)) ? 0 : 1;
}
