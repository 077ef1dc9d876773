/*
 * Ranks each row's elements by value in parallel: a chunk of rows shares one float buffer and one
 * index buffer, and each row is loaded, fully sorted through its indices, then cut to the output
 * length.
 */
#include <cstring>
#include <algorithm>
#include <numeric>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

// A stable sort of each row's indices, of which the first dst->ne[0] are kept.
bool forward_argsort(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    const bool descending = SortOrder(dst->op_params[0]) == SortOrder::DESC;
    const int64_t n = a->ne[0], kept = dst->ne[0];
    ThreadPool::instance().parallel_for(nrows(a), 16, params.n_threads, [&](int64_t begin, int64_t end) {
        std::vector<float> row(static_cast<size_t>(n));
        std::vector<int32_t> index(static_cast<size_t>(n));
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, a->ne, i1, i2, i3);
            load_row(a->type, row_ptr(a, i1, i2, i3), a->nb[0], n, row.data());
            // The buffer still holds the previous row's permutation; without this reset, ties
            // would follow that order.
            std::iota(index.begin(), index.end(), 0);
            std::stable_sort(index.begin(), index.end(), [&](int32_t x, int32_t y) {
                // Strict comparison both ways keeps ties in index order: descending {2, 5, 5}
                // gives 1, 2, 0.
                return descending ? row[size_t(x)] > row[size_t(y)] : row[size_t(x)] < row[size_t(y)];
            });
            uint8_t* out = row_ptr(dst, i1, i2, i3);
            // Needs kept <= n, since index has n entries.
            for (int64_t j = 0; j < kept; ++j) std::memcpy(out + j * dst->nb[0], &index[size_t(j)], sizeof(int32_t));
        }
    });
    return true;
}

}  // namespace tensor::cpu
