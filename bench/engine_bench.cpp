// Speed and memory of a whole generation on the full-size random model pair: a fixed 40-token text,
// the stop predictor off, 50 patches at 10 timesteps. Prints one line per stage in milliseconds per
// patch with its floor on this machine (the larger of its weight bytes over the measured read
// bandwidth and its multiply-adds over the measured peak multiply-add rate) and floor/figure; then
// the total per patch, the real-time factor, the peak resident memory and the thread count. A clone
// run with a 10-minute reference goes first, in a process of its own, so that its peak resident
// memory is its own; both peaks stand against the budget of a generation (the files, both key/value
// caches and 512 MiB).
//
// Start-up and first audio come first, each from a fresh process: the built tonewright's start-up to
// its "initialized" line (median of three runs of one patch) against one sequential read of both
// files from the page cache, its resident memory then; the first patch of a ten-token text after
// start-up (median of three processes) against a steady one; and with --stream, the time to its
// first chunk of samples. The stage lines follow with every core and again with two threads.
//
// Usage: engine_bench [threads]   (default: every available core)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench_args.h"
#include "cpu/thread_pool.h"
#include "fma_peak.h"
#include "lm/common_log.h"
#include "memory_read.h"
#include "model_cache.h"
#include "process_heap.h"
#include "process_lines.h"
#include "tensor/backend.h"
#include "tensor/gguf.h"
#include "test_models/acoustic_model.h"
#include "test_models/base_model.h"
#include "voxcpm2_runtime.h"

namespace {

constexpr int kTextTokens = 40;
constexpr int kPatches = 50;
constexpr int kTimesteps = 10;
constexpr double kPatchSeconds = 0.16;
constexpr size_t kGraphNodes = 262144;
constexpr int kLongReferenceSeconds = 600;
constexpr int kClonePatches = 4;
constexpr int kFreshRuns = 3;  // fresh processes per start-up and first-patch figure: the median counts
constexpr int kFirstPatchTokens = 10;
constexpr int kFewThreads = 2;
constexpr const char* kStartupText = "The quick brown fox jumps over the lazy dog.";

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a stage must do at least: weight bytes read and multiply-adds.
struct Work {
    double bytes = 0.0;
    double macs = 0.0;
    Work& operator+=(const Work& o) {
        bytes += o.bytes;
        macs += o.macs;
        return *this;
    }
};

struct Machine {
    double read_bytes_per_s = 0.0;
    double macs_per_s = 0.0;
    double floor_ms(const Work& w) const {
        return std::max(w.bytes / read_bytes_per_s, w.macs / macs_per_s) * 1e3;
    }
};

bool is_weight(const tensor::Tensor* t) {
    const tensor::Tensor* root = t->view_src ? t->view_src : t;
    return root->op == tensor::Op::NONE && !(root->flags & tensor::FLAG_INPUT) && !root->constant && root->buffer;
}

// Every matrix product and convolution of a graph: its multiply-adds, and the bytes of the weights
// it reads (a weight counts once per node that reads it: the larger ones do not stay in cache).
Work graph_work(tensor::Graph* g) {
    Work w;
    auto weight_bytes = [](const tensor::Tensor* t) { return is_weight(t) ? double(tensor::nbytes(t)) : 0.0; };
    for (int i = 0; i < tensor::graph_n_nodes(g); ++i) {
        const tensor::Tensor* n = tensor::graph_node(g, i);
        const tensor::Tensor* a = n->src[0];
        const double outputs = double(tensor::nelements(n));
        switch (n->op) {
            case tensor::Op::MUL_MAT:
                // With up weights, the gate's product and the up product; stacked weights add rows.
                w.macs += (n->src[3] ? 2.0 : 1.0) * double(a->ne[0]) * outputs;
                for (const int s : {3, tensor::MUL_MAT_STACKED_SRC[0], tensor::MUL_MAT_STACKED_SRC[1]}) {
                    if (n->src[s]) w.bytes += weight_bytes(n->src[s]);
                }
                break;
            case tensor::Op::CONV_1D: w.macs += outputs * double(a->ne[0] * a->ne[1]); break;
            case tensor::Op::CONV_1D_DW: w.macs += outputs * double(a->ne[0]); break;
            case tensor::Op::CONV_TRANSPOSE_1D: w.macs += double(tensor::nelements(a)) * double(n->src[1]->ne[0]); break;
            case tensor::Op::ATTENTION:
                // Each query and head: a product with every key, then a weighted sum of every value.
                w.macs += outputs * 2.0 * double(n->src[1]->ne[1]);
                continue;
            case tensor::Op::SNAKE_RESIDUAL_UNIT: {
                // Depthwise taps and the pointwise product over every channel, per output; so again for
                // the one-by-one convolution that may follow inside the node.
                const tensor::Tensor* next = n->src[10];
                w.macs += outputs * double(n->src[2]->ne[0] + n->src[5]->ne[1] + (next ? next->ne[1] : 0));
                w.bytes += weight_bytes(n->src[2]) + weight_bytes(n->src[5]) + (next ? weight_bytes(next) : 0.0);
                continue;
            }
            default: continue;
        }
        w.bytes += weight_bytes(a);
    }
    return w;
}

// A one-position step through the matrices of the file's tensors under `prefixes`: each matrix is
// read once and each weight is one multiply-add.
Work step_work(const std::string& path, const std::vector<std::string>& prefixes) {
    Work w;
    tensor::GgufContext* gguf = tensor::gguf_init_from_file(path.c_str(), {true, nullptr});
    for (int64_t i = 0; gguf && i < tensor::gguf_get_n_tensors(gguf); ++i) {
        const std::string name = tensor::gguf_get_tensor_name(gguf, i);
        const bool wanted = std::any_of(prefixes.begin(), prefixes.end(),
                                        [&](const std::string& p) { return name.rfind(p, 0) == 0; });
        if (!wanted) continue;
        const size_t bytes = tensor::gguf_get_tensor_size(gguf, i);
        w.bytes += double(bytes);
        const tensor::Type type = tensor::gguf_get_tensor_type(gguf, i);
        const double elements = double(bytes) / double(tensor::type_size(type)) * double(tensor::blck_size(type));
        if (name.find("norm") == std::string::npos && name.find("bias") == std::string::npos) w.macs += elements;
    }
    tensor::gguf_free(gguf);
    return w;
}

// A graph the bench builds beside the runtime's own to time one part of the decode step alone.
struct StageGraph {
    tensor::Context* ctx = nullptr;
    tensor::Graph* graph = nullptr;
    tensor::Gallocr* galloc = nullptr;
    std::vector<std::pair<tensor::Tensor*, const std::vector<float>*>> inputs;

    ~StageGraph() {
        tensor::gallocr_free(galloc);
        tensor::free(ctx);
    }
    tensor::Tensor* input(int64_t ne0, int64_t ne1, const std::vector<float>* source) {
        tensor::Tensor* t = tensor::new_tensor_2d(ctx, tensor::Type::F32, ne0, ne1);
        tensor::set_input(t);
        inputs.emplace_back(t, source);
        return t;
    }
    bool finish(tensor::Backend* backend, tensor::Tensor* out) {
        if (!out) return false;
        tensor::set_output(out);
        graph = tensor::new_graph_custom(ctx, kGraphNodes, false);
        tensor::build_forward_expand(graph, out);
        galloc = tensor::gallocr_new(tensor::backend_get_default_buffer_type(backend));
        return galloc && tensor::gallocr_reserve(galloc, graph);
    }
    double run_ms(tensor::Backend* backend) {
        if (!tensor::gallocr_alloc_graph(galloc, graph)) return -1.0;
        for (const auto& [t, v] : inputs) tensor::backend_tensor_set(t, v->data(), 0, v->size() * sizeof(float));
        const double t0 = now_ms();
        const bool ok = tensor::backend_graph_compute(backend, graph) == tensor::Status::SUCCESS;
        return ok ? now_ms() - t0 : -1.0;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void quiet_log(lm::LogLevel level, const char* text, void*) {
    if (level == lm::LogLevel::WARN || level == lm::LogLevel::ERROR) std::fputs(text, stderr);
}

void print_stage(const char* name, double ms, const Work& work, const Machine& m) {
    const double floor = m.floor_ms(work);
    std::printf("%s_ms=%.2f %s_floor_ms=%.2f %s_ratio=%.2f\n", name, ms, name, floor, name, ms > 0 ? floor / ms : 0.0);
}

struct Stages {
    std::vector<double> front_half, base, residual, diffusion, locenc, stop;
};

// One decode step as the runtime takes it, its pieces timed apart.
bool timed_step(VoxCPM2Runtime& rt, const VoxCPM2GenerateParams& params, Stages& s) {
    if (params.seed != 0) rt.rng.seed(uint32_t(params.seed) + uint32_t(rt.position));
    const std::vector<float> noise = rt.random_noise();
    VoxCPM2DecodeStepResult result;
    double t0 = now_ms();
    if (!rt.run_decode_front_half(noise, params, result)) return false;
    double t1 = now_ms();
    s.front_half.push_back(t1 - t0);
    std::vector<float> scaled = result.embedding;
    for (float& v : scaled) v /= rt.embedding_scale;
    if (!rt.base_lm.decode_step(scaled.data(), rt.position)) return false;
    const std::vector<float> hidden = rt.base_lm.get_last_hidden();
    t0 = now_ms();
    s.base.push_back(t0 - t1);
    rt.lm_hidden = rt.run_fsq(hidden, 1);
    const std::vector<float> fused = rt.run_residual_fusion(rt.lm_hidden, result.embedding, 1);
    rt.residual_hidden = rt.residual_lm.forward_step(fused, rt.position);
    s.residual.push_back(now_ms() - t0);
    if (rt.residual_hidden.empty()) return false;
    rt.prev_patch = result.patch;
    rt.output_pool.push_back(result.patch);
    ++rt.position;
    ++rt.step_count;
    return true;
}

// Loads the models and clones a tone of kLongReferenceSeconds: its encoding and prefill, a few
// patches and their decode.
bool run_long_clone(const std::string& base, const std::string& acoustic, int threads) {
    lm::log_set(quiet_log, nullptr);
    VoxCPM2Runtime rt;
    if (!rt.init(base, acoustic, 0, false)) return false;
    rt.set_n_threads(threads);
    VoxCPM2GenerateParams params;
    params.timesteps = kTimesteps;
    params.use_stop_predictor = false;
    params.max_steps = kClonePatches;
    params.reference_sample_rate = rt.audio_vae_sample_rates().first;
    std::vector<float> reference(size_t(kLongReferenceSeconds) * size_t(params.reference_sample_rate));
    for (size_t i = 0; i < reference.size(); ++i) {
        reference[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / float(params.reference_sample_rate));
    }
    if (!rt.generate_with_clone("The long reference's voice.", reference, params).empty()) return true;
    std::fprintf(stderr, "clone with a long reference failed: %s\n", rt.get_last_error().c_str());
    return false;
}

// The peak resident memory of run_long_clone in a child process, in MiB; -1 when it fails. Forked
// before this process starts any thread.
long long_clone_peak_rss_mib(const std::string& base, const std::string& acoustic, int threads) {
    const pid_t pid = fork();
    if (pid == 0) _exit(run_long_clone(base, acoustic, threads) ? 0 : 1);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

// A patch's text tokens: fixed ids spread over the vocabulary.
std::vector<int32_t> text_tokens(int n) {
    std::vector<int32_t> tokens;
    for (int i = 0; i < n; ++i) tokens.push_back(1000 + 37 * i);
    return tokens;
}

// From the start of generation to the first finished patch of a ten-token text, in a process of its
// own that has just started up, as a run of the program has; -1 when it fails. Forked before this
// process starts any thread.
double fresh_first_patch_ms(const std::string& base, const std::string& acoustic, int threads) {
    int fds[2];
    if (pipe(fds) != 0) return -1.0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        lm::log_set(quiet_log, nullptr);
        VoxCPM2Runtime rt;
        if (!rt.init(base, acoustic, 0, false)) _exit(1);
        rt.set_n_threads(threads);
        VoxCPM2GenerateParams params;
        params.timesteps = kTimesteps;
        params.use_stop_predictor = false;
        const double t0 = now_ms();
        if (!rt.prefill_tokens(text_tokens(kFirstPatchTokens)) || rt.decode_step(params).patch.empty()) _exit(1);
        const double ms = now_ms() - t0;
        _exit(write(fds[1], &ms, sizeof ms) == ssize_t(sizeof ms) ? 0 : 1);
    }
    close(fds[1]);
    double ms = -1.0;
    if (pid < 0 || read(fds[0], &ms, sizeof ms) != ssize_t(sizeof ms)) ms = -1.0;
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return ms;
}

// One sequential read of the files, which the page cache already holds, in milliseconds.
double warm_read_ms(const std::vector<std::string>& paths) {
    std::vector<char> chunk(size_t(1) << 20);
    const double t0 = now_ms();
    for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDONLY);
        while (fd >= 0 && read(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0) close(fd);
    }
    return now_ms() - t0;
}

// The built program on the pair, one patch of kStartupText; the lines' times of the run.
bool run_program(const std::string& base, const std::string& acoustic, bool stream, std::vector<bench::LineSeen>& lines) {
    const std::string out = "/tmp/engine_bench_" + std::to_string(getpid()) + ".wav";
    std::vector<std::string> argv = {TONEWRIGHT_PATH, "-t", kStartupText, "--steps", "1", "--cpu", "-o", out};
    if (stream) argv.push_back("--stream");
    argv.push_back(base);
    argv.push_back(acoustic);
    const bool ok = bench::run_and_watch(argv, lines);
    std::remove(out.c_str());
    return ok;
}

// Start-up, the first patch and the first streamed samples; false when a run fails.
bool print_first_audio(const std::string& base, const std::string& acoustic, int threads, double first_patch_ms,
                       double steady_patch_ms) {
    warm_read_ms({base, acoustic});
    std::vector<double> startup, reads;
    long rss_kib = 0;
    for (int r = 0; r < kFreshRuns; ++r) {
        reads.push_back(warm_read_ms({base, acoustic}));
        std::vector<bench::LineSeen> lines = {{"VoxCPM2Runtime: initialized"}};
        if (!run_program(base, acoustic, false, lines) || lines[0].ms < 0.0) return false;
        startup.push_back(lines[0].ms);
        rss_kib = lines[0].rss_kib;
    }
    std::vector<bench::LineSeen> streamed = {{"Generating"}, {"Chunk:"}};
    if (!run_program(base, acoustic, true, streamed) || streamed[1].ms < 0.0) return false;
    const double start = median(startup), read = median(reads);
    std::printf("startup_ms=%.1f warm_read_ms=%.1f startup_ratio=%.2f startup_rss_mib=%ld\n", start, read,
                read / start, rss_kib / 1024);
    std::printf("first_patch_ms=%.1f steady_patch_ms=%.1f first_patch_ratio=%.2f threads=%d\n", first_patch_ms,
                steady_patch_ms, steady_patch_ms / first_patch_ms, threads);
    std::printf("stream_first_audio_ms=%.1f\n", streamed[1].ms - streamed[0].ms);
    return true;
}

// The stage lines of 50 patches on `threads` threads, each against its floor measured on as many
// threads; steady_patch_ms receives a decode step's time without the waveform.
bool print_stages(VoxCPM2Runtime& rt, int threads, const std::string& base_path, const std::string& acoustic_path,
                  double& steady_patch_ms) {
    Machine machine;
    machine.read_bytes_per_s = bench::read_bandwidth(threads) * 1e9;
    machine.macs_per_s = bench::fma_peak(threads);

    rt.set_n_threads(threads);
    VoxCPM2GenerateParams params;
    params.timesteps = kTimesteps;
    params.use_stop_predictor = false;
    params.max_steps = kPatches;
    rt.rng.seed(uint32_t(params.seed));
    if (!rt.prefill_tokens(text_tokens(kTextTokens))) return false;

    // The stages of the front half, each in a graph of its own on the step's current inputs.
    const int64_t feat = rt.locenc.config.feat_dim, frames = rt.locenc.config.patch_size, h = rt.base_lm.n_embd;
    std::vector<float> noise;
    StageGraph diffusion, locenc, stop;
    for (StageGraph* g : {&diffusion, &locenc, &stop}) g->ctx = tensor::init({size_t(512) << 20, nullptr, true});
    {
        tensor::Tensor* mu = rt.projections.build_dit_condition(diffusion.ctx, diffusion.input(h, 1, &rt.lm_hidden),
                                                                diffusion.input(h, 1, &rt.residual_hidden));
        tensor::Tensor* x = diffusion.input(feat, frames, &noise);
        tensor::Tensor* cond = diffusion.input(feat, frames, &rt.prev_patch);
        if (!diffusion.finish(rt.backend, rt.cfm.solve(diffusion.ctx, x, mu, cond, rt.locdit, kTimesteps, params.cfg,
                                                       1.0f, rt.cfm.sway, rt.cfm.use_cfg_zero_star, nullptr))) {
            return false;
        }
        tensor::Tensor* patch = locenc.input(feat, frames, &rt.prev_patch);
        if (!locenc.finish(rt.backend, rt.projections.enc_to_lm(locenc.ctx, rt.locenc.forward_patch(locenc.ctx, patch))))
            return false;
        if (!stop.finish(rt.backend, rt.stop_predictor.forward(stop.ctx, stop.input(h, 1, &rt.lm_hidden)))) return false;
    }

    Stages s;
    for (int i = 0; i < kPatches; ++i) {
        noise = rt.random_noise();
        s.diffusion.push_back(diffusion.run_ms(rt.backend));
        s.locenc.push_back(locenc.run_ms(rt.backend));
        s.stop.push_back(stop.run_ms(rt.backend));
        if (!timed_step(rt, params, s)) {
            std::fprintf(stderr, "decode step %d failed: %s\n", i, rt.get_last_error().c_str());
            return false;
        }
    }
    // The first decode of a process also pays for memory the system has not handed out before; the
    // second is what every later generation of the process costs.
    double vae_start = now_ms();
    if (rt.decode_pool_range_to_waveform(0, -1, params.sample_rate).empty()) return false;
    const double vae_first_ms = (now_ms() - vae_start) / kPatches;
    vae_start = now_ms();
    if (rt.decode_pool_range_to_waveform(0, -1, params.sample_rate).empty()) return false;
    const double vae_ms = (now_ms() - vae_start) / kPatches;

    StageGraph vae_graph;
    vae_graph.ctx = tensor::init({size_t(512) << 20, nullptr, true});
    std::vector<float> latents;
    tensor::Tensor* z = vae_graph.input(int64_t(kPatches) * frames, feat, &latents);
    tensor::Graph* vae_g = tensor::new_graph_custom(vae_graph.ctx, kGraphNodes, false);
    tensor::build_forward_expand(vae_g, rt.audio_vae.decode(vae_graph.ctx, z, params.sample_rate));
    Work vae_work = graph_work(vae_g);
    vae_work.bytes /= kPatches;
    vae_work.macs /= kPatches;

    const Work base_work = step_work(base_path, {"blk.", "output_norm"});
    const Work residual_work = step_work(acoustic_path, {"residual_lm.", "fsq.", "projections.res_fusion"});
    const double front = median(s.front_half), base = median(s.base), residual = median(s.residual);
    const double total = front + base + residual + vae_ms;

    std::printf("threads=%d\n", threads);
    std::printf("read_bandwidth_gbs=%.1f peak_gmacs=%.1f\n", machine.read_bytes_per_s * 1e-9, machine.macs_per_s * 1e-9);
    print_stage("base_step", base, base_work, machine);
    print_stage("residual_step", residual, residual_work, machine);
    print_stage("local_encoder", median(s.locenc), graph_work(locenc.graph), machine);
    print_stage("diffusion_solve", median(s.diffusion), graph_work(diffusion.graph), machine);
    print_stage("stop_predictor", median(s.stop), graph_work(stop.graph), machine);
    print_stage("vae_decode", vae_ms, vae_work, machine);
    std::printf("vae_decode_first_ms=%.2f\n", vae_first_ms);
    std::printf("decode_front_half_ms=%.2f\n", front);
    std::printf("total_ms_per_patch=%.2f\n", total);
    std::printf("real_time_factor=%.3f\n", total / (kPatchSeconds * 1e3));
    steady_patch_ms = front + base + residual;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    tune_process_heap();  // as the program's, which the fresh first patch stands for
    const int cpus = tensor::cpu::available_cpus();
    int threads = std::min(tensor::backend_cpu_default_n_threads(), cpus);
    const test_models::BaseModelOptions base_options = test_models::full_size_base_model();
    const test_models::AcousticModelOptions acoustic_options = test_models::full_size_acoustic_model();
    const bench::CachedModel base_model{bench::cached_model_path("base-full.gguf"),
                                        test_models::base_model_bytes(base_options),
                                        [&](const std::string& p, std::string* e) {
                                            return test_models::write_base_model(base_options, p, e);
                                        }};
    const bench::CachedModel acoustic_model{bench::cached_model_path("acoustic-full.gguf"),
                                            test_models::acoustic_model_bytes(acoustic_options),
                                            [&](const std::string& p, std::string* e) {
                                                return test_models::write_acoustic_model(acoustic_options, p, e);
                                            }};
    if (const std::optional<int> exit = bench::read_args(
            argc, argv,
            "A whole generation on the full-size random model pair: start-up, first audio, each stage's\n"
            "milliseconds per patch against its floor on this machine, and peak memory. The first run writes\n" +
                base_model.text() + " and\n" + acoustic_model.text() + ".",
            {{"threads", 1, cpus, &threads, "every available core"}})) {
        return *exit;
    }
    if (!bench::ensure_cached_model(base_model) || !bench::ensure_cached_model(acoustic_model)) return 1;
    const std::filesystem::path& base_path = base_model.path;
    const std::filesystem::path& acoustic_path = acoustic_model.path;
    const std::string base = base_path.string(), acoustic = acoustic_path.string();
    const long clone_peak_mib = long_clone_peak_rss_mib(base, acoustic, threads);
    if (clone_peak_mib < 0) return 1;
    std::vector<double> first_patches;
    for (int r = 0; r < kFreshRuns; ++r) {
        first_patches.push_back(fresh_first_patch_ms(base, acoustic, threads));
        if (first_patches.back() < 0.0) return 1;
    }
    const double first_patch_ms = median(first_patches);

    lm::log_set(quiet_log, nullptr);
    VoxCPM2Runtime rt;
    if (!rt.init(base, acoustic, 0, false)) return 1;
    double steady_patch_ms = 0.0, few_threads_patch_ms = 0.0;
    if (!print_stages(rt, threads, base, acoustic, steady_patch_ms) ||
        (threads != kFewThreads && !print_stages(rt, kFewThreads, base, acoustic, few_threads_patch_ms)) ||
        !print_first_audio(base, acoustic, threads, first_patch_ms, steady_patch_ms)) {
        return 1;
    }
    const double kv_bytes = double(lm::n_ctx(rt.base_lm.ctx)) * rt.base_lm.n_layer * rt.base_lm.n_head_kv *
                                rt.base_lm.head_dim * 2 * sizeof(uint16_t) +
                            double(tensor::backend_buffer_get_size(rt.residual_lm.kv_cache.buffer));
    const double files = double(std::filesystem::file_size(base_path) + std::filesystem::file_size(acoustic_path));
    std::printf("peak_rss_mib=%ld\n", peak_rss_mib());
    std::printf("clone_10min_peak_rss_mib=%ld\n", clone_peak_mib);
    std::printf("memory_budget_mib=%.0f\n", (files + kv_bytes) / 1048576.0 + 512.0);
    return 0;
}
