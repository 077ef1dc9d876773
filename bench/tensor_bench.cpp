// Throughput of the tensor library's matrix products against OpenBLAS and the memory system.
//
// Each line reads "name ours=<x> ref=<y> ratio=<x/y>": GFLOP/s against OpenBLAS sgemm on F32
// copies for the mm_ shapes, and GB/s of weight bytes against the fastest plain multi-threaded
// read of a 1 GiB array for the mv_ shapes. The mm_ lines also give the share of the machine's
// multiply-add peak on the same threads. Products run as graphs, as the engine runs them.
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "bench_args.h"
#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"
#include "fma_peak.h"
#include "memory_read.h"
#include "tensor/backend.h"
#include "tensor/tensor.h"

namespace {

constexpr int REPEATS = 3;  // the median of these is printed
constexpr double MIN_SECONDS = 0.3;
constexpr size_t STREAM_BYTES = size_t(512) << 20;  // weight copies of a matrix-vector shape, at least

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Median over REPEATS of the seconds one call takes, each repeat running enough calls to last.
double median_seconds(const std::function<void()>& fn) {
    fn();
    std::vector<double> times;
    for (int r = 0; r < REPEATS; ++r) {
        int calls = 0;
        const double start = now();
        double elapsed = 0.0;
        do {
            fn();
            ++calls;
            elapsed = now() - start;
        } while (elapsed < MIN_SECONDS / REPEATS);
        times.push_back(elapsed / calls);
    }
    std::sort(times.begin(), times.end());
    return times[REPEATS / 2];
}

std::vector<float> random_floats(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

void store(tensor::Tensor* t, const std::vector<float>& values) {
    const tensor::Type type = t->type;
    if (type == tensor::Type::F32) {
        std::memcpy(t->data, values.data(), values.size() * sizeof(float));
        return;
    }
    const int64_t row = t->ne[0];
    for (int64_t r = 0; r < tensor::nrows(t); ++r) {
        tensor::get_type_traits(type)->from_float_ref(values.data() + r * row,
                                                      static_cast<uint8_t*>(t->data) + r * t->nb[1], row);
    }
}

struct Graph {
    tensor::Context* ctx;
    tensor::Graph* graph;
    tensor::Backend* backend;

    Graph(size_t bytes, int threads)
        : ctx(tensor::init({bytes, nullptr, false})), graph(nullptr), backend(tensor::backend_cpu_init()) {
        tensor::backend_cpu_set_n_threads(backend, threads);
    }
    ~Graph() {
        tensor::backend_free(backend);
        tensor::free(ctx);
    }
    void run() {
        if (tensor::backend_graph_compute(backend, graph) != tensor::Status::SUCCESS) {
            std::fprintf(stderr, "graph compute failed\n");
            std::exit(1);
        }
    }
};

struct MmShape {
    const char* name;
    tensor::Type type;
    int64_t K, M, N;
};

double ours_gflops(const MmShape& s, int threads) {
    Graph g(size_t(s.K * s.M + s.K * s.N + s.M * s.N) * sizeof(float) + (1 << 20), threads);
    tensor::Tensor* a = tensor::new_tensor_2d(g.ctx, s.type, s.K, s.M);
    tensor::Tensor* b = tensor::new_tensor_2d(g.ctx, tensor::Type::F32, s.K, s.N);
    store(a, random_floats(size_t(s.K * s.M), 1));
    store(b, random_floats(size_t(s.K * s.N), 2));
    g.graph = tensor::new_graph(g.ctx);
    tensor::build_forward_expand(g.graph, tensor::mul_mat(g.ctx, a, b));
    return 2.0 * double(s.K * s.M * s.N) / median_seconds([&] { g.run(); }) * 1e-9;
}

double sgemm_gflops(const MmShape& s) {
    const std::vector<float> a = random_floats(size_t(s.K * s.M), 1);
    const std::vector<float> b = random_floats(size_t(s.K * s.N), 2);
    std::vector<float> c(static_cast<size_t>(s.M * s.N));
    const int M = int(s.M), N = int(s.N), K = int(s.K);
    const double seconds = median_seconds([&] {
        cblas_sgemm(CblasColMajor, CblasTrans, CblasNoTrans, M, N, K, 1.0f, a.data(), K, b.data(), K, 0.0f, c.data(),
                    M);
    });
    return 2.0 * double(s.K * s.M * s.N) / seconds * 1e-9;
}

// One graph of matrix-vector products over distinct weight copies, so memory serves every read.
void mv_shape(const char* name, int64_t K, int64_t M, int threads, double read_gbs) {
    const size_t bytes = tensor::row_size(tensor::Type::Q8_0, K) * size_t(M);
    const size_t copies = (STREAM_BYTES + bytes - 1) / bytes;
    Graph g(copies * (bytes + 4096) + (size_t(K + M) * sizeof(float) + 4096) * (copies + 1) + (8 << 20), threads);
    g.graph = tensor::new_graph_custom(g.ctx, copies + 8, false);
    tensor::Tensor* x = tensor::new_tensor_1d(g.ctx, tensor::Type::F32, K);
    store(x, random_floats(size_t(K), 2));
    tensor::Tensor* first = nullptr;
    for (size_t i = 0; i < copies; ++i) {
        tensor::Tensor* w = tensor::new_tensor_2d(g.ctx, tensor::Type::Q8_0, K, M);
        if (first) {
            std::memcpy(w->data, first->data, bytes);
        } else {
            store(w, random_floats(size_t(K * M), 1));
            first = w;
        }
        tensor::build_forward_expand(g.graph, tensor::mul_mat(g.ctx, w, x));
    }
    const double ours = double(bytes * copies) / median_seconds([&] { g.run(); }) * 1e-9;
    std::printf("%s ours=%.1f ref=%.1f ratio=%.2f (GB/s, %zu copies)\n", name, ours, read_gbs, ours / read_gbs,
                copies);
}

}  // namespace

int main(int argc, char** argv) {
    const int cpus = tensor::cpu::available_cpus();
    int threads = std::min(8, cpus);
    if (const std::optional<int> exit = bench::read_args(
            argc, argv,
            "Throughput of the tensor library's matrix products against OpenBLAS (GFLOP/s) and of its\n"
            "matrix-vector products against a plain read of memory (GB/s). Writes no files.",
            {{"threads", 1, cpus, &threads, nullptr}})) {
        return *exit;
    }
    openblas_set_num_threads(threads);
    std::printf("threads=%d simd=%s\n", threads, tensor::cpu::simd_level_name(tensor::cpu::simd_level()));
    using tensor::Type;
    const MmShape shapes[] = {
        {"mm_f16_1024x4096_n22", Type::F16, 1024, 4096, 22}, {"mm_f16_4096x1024_n22", Type::F16, 4096, 1024, 22},
        {"mm_f16_1024x1024_n22", Type::F16, 1024, 1024, 22}, {"mm_f16_1024x128_n22", Type::F16, 1024, 128, 22},
        {"mm_f16_1024x4096_n6", Type::F16, 1024, 4096, 6},   {"mm_f16_1024x4096_n5", Type::F16, 1024, 4096, 5},
        {"mm_f16_1024x4096_n2", Type::F16, 1024, 4096, 2},   {"mm_f16_1024x4096_n1", Type::F16, 1024, 4096, 1},
        {"mm_f32_1024x1024_n256", Type::F32, 1024, 1024, 256},
    };
    const double peak_gflops = 2.0 * bench::fma_peak(threads) * 1e-9;
    std::printf("fma_peak=%.1f GFLOP/s\n", peak_gflops);
    const double read_gbs = bench::read_bandwidth(threads);
    mv_shape("mv_q8_0_2048x2048_n1", 2048, 2048, threads, read_gbs);
    mv_shape("mv_q8_0_2048x5632_n1", 2048, 5632, threads, read_gbs);
    // OpenBLAS threads keep spinning a while after a call, so every one of ours runs first.
    std::vector<double> ours;
    for (const MmShape& s : shapes) {
        ours.push_back(ours_gflops(s, threads));
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        const double ref = sgemm_gflops(shapes[i]);
        std::printf("%s ours=%.1f ref=%.1f ratio=%.2f (GFLOP/s, %.0f%% of peak)\n", shapes[i].name, ours[i], ref,
                    ours[i] / ref, 100.0 * ours[i] / peak_gflops);
    }
    return 0;
}
