// Speed and memory of the audio VAE at its full size with random weights: milliseconds to decode some
// seconds of audio in one graph and in streaming chunks of one patch, to encode one second, and the
// process's peak resident memory.
//
// Usage: vae_bench [threads] [seconds]   (defaults: every available core, one second)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_args.h"
#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"
#include "model_cache.h"
#include "tensor/backend.h"
#include "test_models/acoustic_model.h"
#include "voxcpm2_audiovae.h"

namespace {

namespace fs = std::filesystem;

// Ties the seconds argument to latent frames: one second is 25 frames, and 600, the largest value
// accepted, is 15000.
constexpr int64_t kFramesPerSecond = 25;  // 48000 samples / 1920 per frame
// One streaming step, in latent frames: 4 frames of 1920 samples are 7680 samples, or 160 ms of
// audio at 48 kHz.
constexpr int64_t kPatchFrames = 4;
// Timed runs per case. The loop in main makes one more pass than this and drops the first, and an
// odd count gives median a true middle value.
constexpr int kRuns = 5;

// A steady clock is not moved by changes to the system time, so differences between two readings
// are valid durations; a single reading means nothing by itself.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Only the VAE's tensors: the other components are not needed and would take gigabytes.
bench::CachedModel vae_model() {
    test_models::AcousticModelOptions o = test_models::full_size_acoustic_model();
    o.missing_tensors = {"residual_lm.", "locenc.", "locdit.", "fsq.", "projections.", "stop_predictor."};
    // The writer runs after this function has returned, so it captures the options by value. The
    // expected size and the written file come from the same options and have to stay in step.
    return {bench::cached_model_path("acoustic-full-vae.gguf"), test_models::acoustic_model_bytes(o),
            [o](const std::string& p, std::string* e) { return test_models::write_acoustic_model(o, p, e); }};
}

// A fixed seed gives the same values on each run of the program, so timings from separate runs
// compare work on identical input. Values lie in [-1, 1).
std::vector<float> random_values(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Builds, allocates and computes one graph from one input; false on any failure.
bool run_graph(tensor::Backend* backend, tensor::Gallocr* ga, AudioVAEModel& vae, std::vector<int64_t> ne,
               const std::vector<float>& data, bool streaming, bool decoding,
               const std::function<tensor::Tensor*(tensor::Context*, tensor::Tensor*)>& build) {
    tensor::Context* ctx = tensor::init({0, nullptr, true});
    tensor::Tensor* in = tensor::new_tensor(ctx, tensor::Type::F32, int(ne.size()), ne.data());
    tensor::set_input(in);
    // build adds its nodes to ctx and returns the final one; null means that no graph could be
    // made, and everything up to the free is then skipped.
    tensor::Tensor* out = build(ctx, in);
    bool ok = out != nullptr;
    if (ok) {
        tensor::Graph* g = tensor::new_graph_custom(ctx, 16384, false);
        tensor::build_forward_expand(g, out);
        // The updates that carry state from one chunk to the next join the graph before it is
        // allocated, so they get memory and are computed in the same pass as the output.
        if (streaming) vae.stream_expand_updates(g);
        // The order matters: a streaming run allocates its state first, then the graph, and a
        // failure of the first skips the second. A run that is not streaming leaves the stream
        // state alone.
        ok = (!streaming || vae.stream_alloc()) && tensor::gallocr_alloc_graph(ga, g);
        if (ok) {
            // The input can be filled only now, because the graph allocation above is what gives
            // it memory.
            tensor::backend_tensor_set(in, data.data(), 0, data.size() * sizeof(float));
            // The decoder's condition inputs belong to the decode graph just built, never to an encode.
            if (decoding) vae.prepare_decode_inputs();
            ok = tensor::backend_graph_compute(backend, g) == tensor::Status::SUCCESS;
        }
    }
    // Reached on success and failure alike. The output tensor goes with the context, which is fine
    // here because the benchmark measures the work and does not read the result.
    tensor::free(ctx);
    return ok;
}

// Latents [T, C] of frames [from, from + n) of a [T_all, C] array.
std::vector<float> frames(const std::vector<float>& z, int64_t T_all, int64_t C, int64_t from, int64_t n) {
    // Time is the fastest dimension, so each channel is one run of T_all values and a time slice
    // has to be gathered channel by channel. With T_all = 25, from = 24 and n = 1, channel 2
    // supplies element 2 * 25 + 24 = 74.
    std::vector<float> out;
    for (int64_t c = 0; c < C; ++c) {
        out.insert(out.end(), z.begin() + c * T_all + from, z.begin() + c * T_all + from + n);
    }
    return out;
}

// Takes a copy so that sorting leaves the caller's order alone. Five values give index 2, the
// middle one; the list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence the division. It is a high-water mark for the whole
    // process, so a later case's figure can still show the peak of an earlier one.
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const int cpus = tensor::cpu::available_cpus();
    int threads = std::min(tensor::backend_cpu_default_n_threads(), cpus);
    int seconds = 1;
    // Built before the arguments are read because the help text names the cached file.
    const bench::CachedModel cached = vae_model();
    // A returned value means that the program should end now with that status; otherwise threads
    // and seconds hold their final values.
    if (const std::optional<int> exit = bench::read_args(
            argc, argv,
            "The audio VAE at its full size with random weights: decoding some seconds of audio in one graph\n"
            "and in chunks of one patch, encoding one second, and the peak resident memory. The first run\n"
            "writes the VAE's model to " + cached.text() + ".",
            {{"threads", 1, cpus, &threads, "every available core"}, {"seconds", 1, 600, &seconds, nullptr}})) {
        return *exit;
    }
    if (!bench::ensure_cached_model(cached)) return 1;
    const fs::path& path = cached.path;
    tensor::Backend* backend = tensor::backend_cpu_init();
    tensor::backend_cpu_set_n_threads(backend, threads);
    const int64_t n_frames = seconds * kFramesPerSecond;
    AudioVAEModel vae;
    if (!vae.init_from_gguf(path.string(), backend)) return 1;
    // One graph allocator serves every case and every chunk, so memory is reused between graphs;
    // the buffer size printed below is read from it after each case.
    tensor::Gallocr* ga = tensor::gallocr_new(tensor::backend_get_default_buffer_type(backend));
    const int64_t C = vae.config.latent_dim;
    std::printf("threads=%d simd=%s seconds=%lld peak_rss_after_load=%ld MiB\n",
                tensor::backend_cpu_get_n_threads(backend), tensor::cpu::simd_level_name(tensor::cpu::simd_level()),
                (long long)seconds, peak_rss_mib());

    // Holds the whole latent array once, so one-shot and streaming decoding work on the same
    // numbers.
    const std::vector<float> z = random_values(size_t(n_frames * C), 1);
    auto one_shot = [&] {
        return run_graph(backend, ga, vae, {n_frames, C}, z, false, true,
                         [&](tensor::Context* c, tensor::Tensor* x) { return vae.decode(c, x, 0); });
    };
    auto streamed = [&] {
        // Each run opens a new stream, so no state from the previous run enters its first chunk.
        if (!vae.stream_begin()) return false;
        for (int64_t from = 0; from < n_frames; from += kPatchFrames) {
            // The last chunk may be short: 25 frames make six chunks of 4 and one of 1.
            const int64_t n = std::min(kPatchFrames, n_frames - from);
            // The slice is copied inside the timed region, and each chunk builds its own graph, so
            // both costs are part of the streaming figure.
            if (!run_graph(backend, ga, vae, {n, C}, frames(z, n_frames, C, from, n), true, true,
                           [&](tensor::Context* c, tensor::Tensor* x) { return vae.decode_chunk(c, x, 0); })) {
                return false;
            }
        }
        vae.stream_end();
        return true;
    };
    // The encoder case takes 16000 samples as its one second, while decoding is counted at 48000
    // per second. Its length does not follow the seconds argument.
    const std::vector<float> samples = random_values(16000, 2);
    auto encode = [&] {
        return run_graph(backend, ga, vae, {16000}, samples, false, false,
                         [&](tensor::Context* c, tensor::Tensor* x) { return vae.encode(c, x); });
    };

    const struct {
        const char* name;
        std::function<bool()> fn;
    } cases[] = {{"decode_one_shot", one_shot}, {"decode_streaming_per_patch", streamed}, {"encode_1s", encode}};
    for (const auto& c : cases) {
        std::vector<double> times;
        // Counts from 0 to kRuns inclusive, which is six passes for five timings.
        for (int i = 0; i <= kRuns; ++i) {
            const double t0 = now_ms();
            if (!c.fn()) {
                std::fprintf(stderr, "%s failed\n", c.name);
                return 1;
            }
            // Pass 0 is a warm-up: it pays for first allocations and cold caches, so its time is
            // left out.
            if (i > 0) times.push_back(now_ms() - t0);
        }
        std::printf("%s ms=%.1f compute_buffer=%.1f MiB peak_rss=%ld MiB\n", c.name, median(times),
                    double(tensor::gallocr_get_buffer_size(ga, 0)) / (1 << 20), peak_rss_mib());
    }
    // The allocator and the model were made on the backend, so they are released before it.
    tensor::gallocr_free(ga);
    vae.free();
    tensor::backend_free(backend);
    return 0;
}
