// Matrix product on the CPU: prepares the activations once, then splits the output over rows and
// columns (never over K) and hands each piece to the kernels of the chosen instruction set.
#include <algorithm>
#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/elementwise_kernels.h"
#include "cpu/mul_mat_kernels.h"
#include "cpu/scratch.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

const mm::Kernels& mm::kernels_for_cpu() {
    switch (simd_level()) {
        case SimdLevel::AVX512: return kernels_avx512(cpu_features().avx512vnni);
        case SimdLevel::AVX2: return kernels_avx2();
        case SimdLevel::BASELINE: break;
    }
    return kernels_baseline();
}

namespace {

constexpr int64_t COL_CHUNK = 48;              // a multiple of every kernel's tile width
constexpr int64_t ITEMS_PER_THREAD = 4;        // enough pieces for the threads to even out their pace
constexpr int64_t TAIL_ITEMS_PER_THREAD = 2;   // of MIN_ROWS rows each, handed out last...
constexpr int64_t TAIL_MIN_COLS = 8;           // ...where the multiply-adds, not memory, set the pace
constexpr int64_t MIN_ROWS = 16;               // a column tile is reused over at least this many rows
constexpr int64_t MAX_ROWS = 64;               // a row chunk's K block stays in L2 for every column tile
constexpr int64_t SERIAL_MACS = 1 << 16;       // smaller products stay on the calling thread
constexpr size_t QUANT_COL_ALIGN = 64;

// Activations as the kernels read them: F32 columns, or Q8_0-quantised columns.
struct Columns {
    const uint8_t* data = nullptr;
    size_t col = 0;  // bytes between columns
    size_t nb2 = 0;  // bytes between planes
    size_t nb3 = 0;
};

// Per calling thread: one graph computes on one thread, several graphs may compute at once.
uint8_t* scratch(size_t bytes) {
    return reinterpret_cast<uint8_t*>(scratch_floats(Scratch::mul_mat_columns, (bytes + 3) / sizeof(float)));
}

int threads_for(const ComputeParams& params, int64_t macs) {
    return macs < SERIAL_MACS ? 1 : params.n_threads;
}

// Visits every b column (n, i2, i3) in parallel, in flat order n + N * (i2 + B2 * i3).
template <typename Fn>
void for_each_column(const ComputeParams& params, const Tensor* b, Fn&& fn) {
    const int64_t N = b->ne[1];
    const int64_t B2 = b->ne[2];
    const int64_t count = N * B2 * b->ne[3];
    ThreadPool::instance().parallel_for(count, 16, threads_for(params, count * b->ne[0]),
                                        [&](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; ++c) {
            const int64_t n = c % N;
            const int64_t i2 = (c / N) % B2;
            const int64_t i3 = c / (N * B2);
            const uint8_t* src = static_cast<const uint8_t*>(b->data) + n * b->nb[1] + i2 * b->nb[2] + i3 * b->nb[3];
            fn(c, src);
        }
    });
}

Columns float_columns(const ComputeParams& params, const Tensor* b) {
    const int64_t K = b->ne[0];
    if (b->type == Type::F32 && b->nb[1] % sizeof(float) == 0 && reinterpret_cast<uintptr_t>(b->data) % 4 == 0) {
        return {static_cast<const uint8_t*>(b->data), b->nb[1], b->nb[2], b->nb[3]};
    }
    const size_t col = static_cast<size_t>(K) * sizeof(float);
    uint8_t* out = scratch(col * static_cast<size_t>(b->ne[1] * b->ne[2] * b->ne[3]));
    for_each_column(params, b, [&](int64_t c, const uint8_t* src) {
        float* dst = reinterpret_cast<float*>(out + c * col);
        if (b->type == Type::F16) {
            fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), dst, K);
        } else {
            std::memcpy(dst, src, col);
        }
    });
    return {out, col, col * static_cast<size_t>(b->ne[1]), col * static_cast<size_t>(b->ne[1] * b->ne[2])};
}

Columns quantized_columns(const ComputeParams& params, const Tensor* b, const mm::Kernels& kernels) {
    const int64_t K = b->ne[0];
    const size_t raw = static_cast<size_t>(K) + static_cast<size_t>(K / QK8_0) * sizeof(float);
    const size_t col = (raw + QUANT_COL_ALIGN - 1) / QUANT_COL_ALIGN * QUANT_COL_ALIGN;
    uint8_t* out = scratch(col * static_cast<size_t>(b->ne[1] * b->ne[2] * b->ne[3]));
    for_each_column(params, b, [&](int64_t c, const uint8_t* src) {
        int8_t* qs = reinterpret_cast<int8_t*>(out + c * col);
        float* d = reinterpret_cast<float*>(qs + K);
        if (b->type == Type::F16) {
            thread_local std::vector<float> row;
            row.resize(static_cast<size_t>(K));
            fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), row.data(), K);
            kernels.quantize_col(row.data(), qs, d, K);
        } else {
            kernels.quantize_col(reinterpret_cast<const float*>(src), qs, d, K);
        }
    });
    return {out, col, col * static_cast<size_t>(b->ne[1]), col * static_cast<size_t>(b->ne[1] * b->ne[2])};
}

// The weights whose rows a product stacks: src[0], then those of a stacked product.
struct Stack {
    const Tensor* weights[3] = {};
    int64_t first[4] = {};  // the rows of weights[i] are first[i] .. first[i + 1]
    int count = 0;
};

Stack stack_of(const Tensor* dst) {
    Stack s;
    for (const Tensor* w : {dst->src[0], dst->src[MUL_MAT_STACKED_SRC[0]], dst->src[MUL_MAT_STACKED_SRC[1]]}) {
        if (!w) continue;
        s.weights[s.count] = w;
        s.first[s.count + 1] = s.first[s.count] + w->ne[1];
        ++s.count;
    }
    return s;
}

std::string check(const Tensor* a, const Tensor* b, const Tensor* dst, const Stack& stack) {
    for (int i = 1; i < stack.count; ++i) {
        const Tensor* w = stack.weights[i];
        if (w->type != a->type || w->ne[0] != a->ne[0] || w->ne[2] != 1 || w->ne[3] != 1 || a->ne[2] != 1 ||
            a->ne[3] != 1 || w->nb[0] != a->nb[0]) {
            return "mul_mat: stacked weights must be 2D, of one type and inner extent";
        }
    }
    if (a->type != Type::F32 && a->type != Type::F16 && a->type != Type::BF16 && a->type != Type::Q8_0) {
        return std::string("mul_mat: weight type ") + type_name(a->type) + " is not supported";
    }
    if (b->type != Type::F32 && b->type != Type::F16) {
        return "mul_mat: activations must be F32 or F16";
    }
    if (a->ne[0] != b->ne[0] || (a->type == Type::Q8_0 && a->ne[0] % QK8_0 != 0)) {
        return "mul_mat: inner extents do not match";
    }
    if (a->ne[2] <= 0 || a->ne[3] <= 0 || b->ne[2] % a->ne[2] != 0 || b->ne[3] % a->ne[3] != 0) {
        return "mul_mat: planes of the activations are not a multiple of the weights'";
    }
    if (a->nb[0] != type_size(a->type) || b->nb[0] != type_size(b->type)) {
        return "mul_mat: rows must be contiguous";
    }
    const bool dst_ok = dst->type == Type::F32 && dst->nb[0] == sizeof(float) && dst->nb[1] % sizeof(float) == 0 &&
                        dst->ne[0] == stack.first[stack.count] && dst->ne[1] == b->ne[1] &&
                        dst->ne[2] == b->ne[2] && dst->ne[3] == b->ne[3];
    return dst_ok ? std::string() : "mul_mat: result must be F32 [M, N, B2, B3] with contiguous rows";
}

// The output split: row chunks, each over every column chunk of every plane. Each output is formed
// the same way wherever it falls, so the split may follow the thread count without changing any
// bits. The last chunks are small, so threads that drift apart still finish close together.
struct Split {
    int64_t M;
    int64_t rows;         // rows of a leading chunk
    int64_t n_leading;    // leading chunks cover [0, tail), MIN_ROWS chunks the rest
    int64_t tail;
    int64_t n_row_chunks;
    int64_t n_col_chunks;
    int64_t planes;

    int64_t items() const { return n_row_chunks * n_col_chunks * planes; }
    int64_t first_row(int64_t chunk) const {
        return chunk < n_leading ? chunk * rows : tail + (chunk - n_leading) * MIN_ROWS;
    }
    int64_t end_row(int64_t chunk) const {
        return chunk < n_leading ? std::min(first_row(chunk) + rows, tail) : std::min(first_row(chunk) + MIN_ROWS, M);
    }
};

Split split_for(int64_t M, int64_t N, int64_t planes, int threads) {
    const int64_t n_col_chunks = (N + COL_CHUNK - 1) / COL_CHUNK;
    const int64_t per_row_chunk = planes * n_col_chunks;
    const int64_t wanted = (ITEMS_PER_THREAD * threads + per_row_chunk - 1) / per_row_chunk;
    const int64_t rows = std::clamp(((M + wanted - 1) / wanted + 3) / 4 * 4, MIN_ROWS, MAX_ROWS);
    const bool taper = rows > MIN_ROWS && N >= TAIL_MIN_COLS;
    const int64_t small = taper ? (TAIL_ITEMS_PER_THREAD * threads + per_row_chunk - 1) / per_row_chunk : 0;
    const int64_t tail = small > 0 ? std::max<int64_t>(M - small * MIN_ROWS, 0) / 4 * 4 : M;
    const int64_t n_leading = (tail + rows - 1) / rows;
    return {M, rows, n_leading, tail, n_leading + (M - tail + MIN_ROWS - 1) / MIN_ROWS, n_col_chunks, planes};
}

// Adds the addend to a finished piece of the product while it is still in cache, the piece scaled
// first by the node's scale other than 1: rows [m0, m0 + rows) of columns [n0, n0 + n_cols) of plane
// (i2, i3).
void add_addend(const Tensor* dst, const ew::Kernels& ew, float* c, size_t ldc, int64_t m0, int64_t rows, int64_t n0,
                int64_t n_cols, int64_t i2, int64_t i3) {
    const Tensor* addend = dst->src[2];
    const float scale = get_op_param<float>(dst, 0);
    const char* base = static_cast<const char*>(addend->data) + i2 * addend->nb[2] + i3 * addend->nb[3];
    for (int64_t j = 0; j < n_cols; ++j) {
        const float* r = reinterpret_cast<const float*>(base + (n0 + j) * addend->nb[1]) + m0;
        if (scale != 1.0f) ew.mul_scalar(c + j * ldc, scale, c + j * ldc, rows);
        ew.add(c + j * ldc, r, c + j * ldc, rows);
    }
}

// silu(gate) * up over a finished piece of the gate's product in c, whose up product is in `up`
// (rows floats per column).
void activate_gate(const ew::Kernels& k, float* c, size_t ldc, const float* up, int64_t rows, int64_t n_cols) {
    for (int64_t j = 0; j < n_cols; ++j) {
        k.silu(c + j * ldc, c + j * ldc, rows);
        k.mul(c + j * ldc, up + j * rows, c + j * ldc, rows);
    }
}

// Hands out the items: one to each thread when there are no more than threads, which spares the
// threads a shared counter; otherwise in turns, so fast threads take over the work of slow ones.
template <typename Fn>
void run_items(int64_t items, int threads, Fn&& run) {
    ThreadPool& pool = ThreadPool::instance();
    if (items <= threads) {
        pool.run_on_threads(static_cast<int>(items), [&](int item) { run(item, item + 1); });
    } else {
        pool.parallel_for(items, 1, threads, run);
    }
}

}  // namespace

bool forward_mul_mat(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const Stack stack = stack_of(dst);
    error = check(a, b, dst, stack);
    if (!error.empty()) {
        return false;
    }
    const int64_t K = a->ne[0];
    const int64_t M = stack.first[stack.count];
    const int64_t N = b->ne[1];
    const int64_t B2 = b->ne[2];
    const int64_t r2 = B2 / a->ne[2];
    const int64_t r3 = b->ne[3] / a->ne[3];
    const mm::Kernels& kernels = mm::kernels_for_cpu();
    const bool quantized = a->type == Type::Q8_0;
    const Columns cols = quantized ? quantized_columns(params, b, kernels) : float_columns(params, b);
    const Tensor* addend = dst->src[2];
    const Tensor* up = dst->src[3];
    const ew::Kernels& ew = elementwise_kernels_for_cpu();
    const mm::GemmFn gemm = a->type == Type::F16    ? kernels.gemm_f16
                            : a->type == Type::BF16 ? kernels.gemm_bf16
                                                    : kernels.gemm_f32;

    const int64_t planes = B2 * b->ne[3];
    const int threads = threads_for(params, M * N * K * planes);
    const Split split = split_for(M, N, planes, threads);
    const size_t ldc = dst->nb[1] / sizeof(float);
    // One piece of a weight's product: rows [m0, m0 + rows) of columns [n0, n0 + n_cols) of a plane.
    const auto product = [&](const Tensor* w, const uint8_t* b_cols, int64_t m0, int64_t rows, int64_t n_cols,
                             int64_t i2, int64_t i3, float* c, size_t ldc_c) {
        const size_t ld = w->nb[1];
        const uint8_t* a_rows =
            static_cast<const uint8_t*>(w->data) + (i2 / r2) * w->nb[2] + (i3 / r3) * w->nb[3] + m0 * ld;
        if (quantized) {
            kernels.gemm_q8_0(rows, n_cols, K, a_rows, ld, {reinterpret_cast<const int8_t*>(b_cols), cols.col}, c,
                              ldc_c);
        } else {
            gemm(rows, n_cols, K, a_rows, ld, reinterpret_cast<const float*>(b_cols), cols.col / sizeof(float), c,
                 ldc_c);
        }
    };
    // The same over rows [m0, m0 + rows) of the stacked weights, each piece from the weight that holds it.
    const auto stacked_product = [&](const uint8_t* b_cols, int64_t m0, int64_t rows, int64_t n_cols, int64_t i2,
                                     int64_t i3, float* c) {
        for (int s = 0; s < stack.count; ++s) {
            const int64_t lo = std::max(m0, stack.first[s]), hi = std::min(m0 + rows, stack.first[s + 1]);
            if (lo < hi) {
                product(stack.weights[s], b_cols, lo - stack.first[s], hi - lo, n_cols, i2, i3, c + (lo - m0), ldc);
            }
        }
    };
    const auto run = [&](int64_t begin, int64_t end) {
        for (int64_t item = begin; item < end; ++item) {
            const int64_t chunk = item / (split.n_col_chunks * split.planes);
            const int64_t m0 = split.first_row(chunk);
            const int64_t rows = split.end_row(chunk) - m0;
            const int64_t n0 = item % split.n_col_chunks * COL_CHUNK;
            const int64_t plane = item / split.n_col_chunks % split.planes;
            const int64_t i2 = plane % B2;
            const int64_t i3 = plane / B2;
            const int64_t n_cols = N - n0 < COL_CHUNK ? N - n0 : COL_CHUNK;
            const uint8_t* b_cols = cols.data + i2 * cols.nb2 + i3 * cols.nb3 + n0 * cols.col;
            float* c = reinterpret_cast<float*>(static_cast<uint8_t*>(dst->data) + i2 * dst->nb[2] +
                                                i3 * dst->nb[3] + n0 * dst->nb[1]) + m0;
            stacked_product(b_cols, m0, rows, n_cols, i2, i3, c);
            if (up) {
                float* u = scratch_floats(Scratch::mul_mat_up, size_t(rows * n_cols));
                product(up, b_cols, m0, rows, n_cols, i2, i3, u, size_t(rows));
                activate_gate(ew, c, ldc, u, rows, n_cols);
            }
            if (addend) add_addend(dst, ew, c, ldc, m0, rows, n0, n_cols, i2, i3);
        }
    };
    run_items(split.items(), threads, run);
    return true;
}

}  // namespace tensor::cpu
