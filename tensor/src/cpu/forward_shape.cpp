/*
 * Builds tensors by moving rows: joining two along a dimension, picking rows by index, and filling
 * an arithmetic sequence. Concatenation and row picking walk the rows of dst in parallel and work
 * out for each one which source row feeds it, so no two chunks write the same row. Row indices are
 * all checked before the parallel part starts.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

namespace {

// Rows per chunk so that a chunk moves at least ~64 KiB: small copies stay on the calling thread.
int64_t row_grain(int64_t row_bytes) { return std::max<int64_t>(1, 65536 / std::max<int64_t>(1, row_bytes)); }

// n elements of `esize` bytes, `stride` bytes apart in s, to contiguous d.
void copy_run(uint8_t* d, const uint8_t* s, size_t stride, size_t esize, int64_t n) {
    // Packed elements allow one copy for the whole run; otherwise each element is gathered
    // separately.
    if (stride == esize) {
        std::memcpy(d, s, size_t(n) * esize);
        return;
    }
    for (int64_t k = 0; k < n; ++k) std::memcpy(d + size_t(k) * esize, s + size_t(k) * stride, esize);
}

}  // namespace

bool forward_concat(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const int dim = dst->op_params[0];
    const size_t esize = type_size(dst->type);
    auto rows = [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i[MAX_DIMS] = {0, 0, 0, 0};
            unravel_row(r, dst->ne, i[1], i[2], i[3]);
            uint8_t* drow = row_ptr(dst, i[1], i[2], i[3]);
            if (dim == 0) {
                copy_run(drow, row_ptr(a, i[1], i[2], i[3]), a->nb[0], esize, a->ne[0]);
                // Along dimension 0 every output row holds a's elements followed by b's, so b
                // starts a->ne[0] elements in.
                copy_run(drow + size_t(a->ne[0]) * esize, row_ptr(b, i[1], i[2], i[3]), b->nb[0], esize, b->ne[0]);
                continue;
            }
            const bool from_a = i[dim] < a->ne[dim];
            const Tensor* s = from_a ? a : b;
            // Rows past the end of a count from zero in b: with dim = 1 and a->ne[1] = 3, row 4 of
            // dst is row 1 of b.
            if (!from_a) i[dim] -= a->ne[dim];
            copy_run(drow, row_ptr(s, i[1], i[2], i[3]), s->nb[0], esize, dst->ne[0]);
        }
    };
    ThreadPool::instance().parallel_for(nrows(dst), row_grain(dst->ne[0] * int64_t(esize)), params.n_threads, rows);
    return true;
}

bool forward_get_rows(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const int64_t n_rows = a->ne[1];
    // Workers have no way to return an error, and a bad index would read outside a, so every index
    // is checked first and a failure leaves dst unwritten.
    for (int64_t r = 0; r < nrows(b); ++r) {
        int64_t i1, i2, i3;
        unravel_row(r, b->ne, i1, i2, i3);
        for (int64_t j = 0; j < b->ne[0]; ++j) {
            int32_t idx;
            std::memcpy(&idx, element_ptr(b, j, i1, i2, i3), sizeof idx);
            if (idx < 0 || idx >= n_rows) {
                error = "row index " + std::to_string(idx) + " outside [0, " + std::to_string(n_rows) + ")";
                return false;
            }
        }
    }
    const int64_t grain = row_grain(a->ne[0] * int64_t(sizeof(float)));
    ThreadPool::instance().parallel_for(nrows(dst), grain, params.n_threads, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t j, i2, i3;
            unravel_row(r, dst->ne, j, i2, i3);
            int32_t idx;
            // Dimension 0 of b becomes dimension 1 of dst, so its indices sit one place lower.
            std::memcpy(&idx, element_ptr(b, j, i2, i3, 0), sizeof idx);
            // The row is converted to float on the way, so dst must be packed F32 whatever the
            // type of a.
            load_row(a->type, row_ptr(a, idx, i2, i3), a->nb[0], a->ne[0],
                     reinterpret_cast<float*>(row_ptr(dst, j, i2, i3)));
        }
    });
    return true;
}

bool forward_arange(const ComputeParams&, Tensor* dst, std::string&) {
    const float start = get_op_param<float>(dst, 0);
    const float step = get_op_param<float>(dst, 2);
    auto* out = static_cast<float*>(dst->data);
    // Multiplying instead of adding step repeatedly keeps rounding errors from piling up.
    for (int64_t i = 0; i < dst->ne[0]; ++i) out[i] = start + float(i) * step;
    return true;
}

}  // namespace tensor::cpu
