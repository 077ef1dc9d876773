// Products with per-column matrices: the columns are gathered by matrix, each group multiplied by
// the matrix kernels over row chunks, and the results put back in place. The kernels form every
// dot product the same way whatever the number of columns beside it, so a column's bits depend on
// its matrix and its own values alone.
#include <algorithm>
#include <cstring>
#include <vector>

#include "cpu/compute.h"
#include "cpu/mul_mat_kernels.h"
#include "cpu/rows.h"
#include "cpu/scratch.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

namespace {

// Both sizes only shape the split into pieces: the kernels give the same bits however the output
// is divided.
constexpr int64_t ROW_CHUNK = 64;
constexpr int64_t COL_CHUNK = 48;
// Below this many multiply-adds everything runs on the calling thread: 64 rows, K = 32 and 31
// columns make 63488 and stay serial, while a 32nd column makes 65536 and may use more threads.
constexpr int64_t SERIAL_MACS = 1 << 16;
constexpr size_t COL_ALIGN = 64;

// One task of the product loop: up to 64 rows from m0 by up to 48 gathered columns of a single
// matrix. These rectangles never overlap, so threads write their results without a lock.
struct Piece {
    int64_t matrix;
    int64_t first;  // first column of the piece, in gathered order
    int64_t n_cols;
    int64_t m0;
};

int32_t id_at(const Tensor* ids, int64_t e, int64_t t) {
    int32_t id;
    std::memcpy(&id, element_ptr(ids, e, t, 0, 0), sizeof id);
    return id;
}

// Column order grouped by matrix (flat column e + k * t), with each matrix's first position.
bool gather_order(const Tensor* ids, int64_t n_as, std::vector<int64_t>& order, std::vector<int64_t>& starts,
                  std::string& error) {
    const int64_t k = ids->ne[0], T = ids->ne[1];
    // A stable counting sort, with counts kept one place up so that their running sum gives
    // starts. For three matrices and ids 2, 0, 2, 2 the counts 0, 1, 0, 3 sum to 0, 1, 1, 4, and
    // order becomes 1, 0, 2, 3.
    std::vector<int64_t> count(size_t(n_as) + 1, 0);
    for (int64_t t = 0; t < T; ++t) {
        for (int64_t e = 0; e < k; ++e) {
            const int32_t id = id_at(ids, e, t);
            // The second pass indexes by id unchecked, so every id has to pass here first.
            if (id < 0 || id >= n_as) {
                error = "id " + std::to_string(id) + " outside [0, " + std::to_string(n_as) + ")";
                return false;
            }
            ++count[size_t(id) + 1];
        }
    }
    for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    // Copied before the fill below, which advances each count to its matrix's next free position.
    starts = count;
    order.assign(size_t(k * T), 0);
    for (int64_t t = 0; t < T; ++t) {
        for (int64_t e = 0; e < k; ++e) order[size_t(count[size_t(id_at(ids, e, t))]++)] = e + k * t;
    }
    return true;
}

}  // namespace

bool forward_mul_mat_id(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* as = dst->src[0];
    const Tensor* b = dst->src[1];
    const Tensor* ids = dst->src[2];
    const int64_t K = as->ne[0], M = as->ne[1], n_as = as->ne[2], k = ids->ne[0];
    std::vector<int64_t> order, starts;
    if (!gather_order(ids, n_as, order, starts, error)) return false;

    const mm::Kernels& kernels = mm::kernels_for_cpu();
    const bool quantized = as->type == Type::Q8_0;
    const size_t raw = quantized ? size_t(K) + size_t(K / QK8_0) * sizeof(float) : size_t(K) * sizeof(float);
    // Rounding up starts each column on a cache line and keeps col a whole number of floats, as
    // the F32 stride needs: K = 100 takes 400 bytes, so col is 448.
    const size_t col = (raw + COL_ALIGN - 1) / COL_ALIGN * COL_ALIGN;
    const int64_t n_cols = int64_t(order.size());
    // Scratch belongs to the thread that asks, so the caller takes both buffers and workers use
    // its pointers. They are live together and need different kinds.
    auto* const packed =
        reinterpret_cast<uint8_t*>(scratch_floats(Scratch::mul_mat_id_columns, col * size_t(n_cols) / sizeof(float)));
    float* const out = scratch_floats(Scratch::mul_mat_id_products, size_t(M * n_cols));
    const int threads = M * K * n_cols < SERIAL_MACS ? 1 : params.n_threads;

    ThreadPool& pool = ThreadPool::instance();
    pool.parallel_for(n_cols, 8, threads, [&](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; ++c) {
            const int64_t flat = order[size_t(c)];
            // flat splits back into e = flat % k and t = flat / k; when b has one column per t,
            // all k ids share it.
            const auto* src = reinterpret_cast<const float*>(row_ptr(b, b->ne[1] == 1 ? 0 : flat % k, flat / k, 0));
            uint8_t* p = packed + size_t(c) * col;
            if (quantized) {
                kernels.quantize_col(src, reinterpret_cast<int8_t*>(p), reinterpret_cast<float*>(p + K), K);
            } else {
                std::memcpy(p, src, size_t(K) * sizeof(float));
            }
        }
    });

    std::vector<Piece> pieces;
    for (int64_t m = 0; m < n_as; ++m) {
        // A matrix that no id names has equal starts and adds no piece. With 100 rows, 50 columns
        // make four pieces: 64 and 36 rows by 48 and 2 columns.
        for (int64_t c0 = starts[size_t(m)]; c0 < starts[size_t(m) + 1]; c0 += COL_CHUNK) {
            const int64_t n = std::min(COL_CHUNK, starts[size_t(m) + 1] - c0);
            for (int64_t m0 = 0; m0 < M; m0 += ROW_CHUNK) pieces.push_back({m, c0, n, m0});
        }
    }
    const mm::GemmFn gemm = as->type == Type::F16    ? kernels.gemm_f16
                            : as->type == Type::BF16 ? kernels.gemm_bf16
                                                     : kernels.gemm_f32;
    pool.parallel_for(int64_t(pieces.size()), 1, threads, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            const Piece& p = pieces[size_t(i)];
            const int64_t rows = std::min(ROW_CHUNK, M - p.m0);
            const uint8_t* a = static_cast<const uint8_t*>(as->data) + p.matrix * as->nb[2] + p.m0 * as->nb[1];
            const uint8_t* b_cols = packed + size_t(p.first) * col;
            // Gathered column c starts at out + c * M, hence M as the distance between output
            // columns.
            float* c = out + p.first * M + p.m0;
            if (quantized) {
                kernels.gemm_q8_0(rows, p.n_cols, K, a, as->nb[1], {reinterpret_cast<const int8_t*>(b_cols), col}, c,
                                  size_t(M));
            } else {
                gemm(rows, p.n_cols, K, a, as->nb[1], reinterpret_cast<const float*>(b_cols), col / sizeof(float), c,
                     size_t(M));
            }
        }
    });
    // Undoes the gathering once all products are complete, copying each column to the e and t it
    // came from.
    for (int64_t c = 0; c < n_cols; ++c) {
        const int64_t flat = order[size_t(c)];
        std::memcpy(row_ptr(dst, flat % k, flat / k, 0), out + c * M, size_t(M) * sizeof(float));
    }
    return true;
}

}  // namespace tensor::cpu
