#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

bool forward_concat(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const int dim = dst->op_params[0];
    const size_t esize = type_size(dst->type);
    ThreadPool::instance().parallel_for(nrows(dst), 8, params.n_threads, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i[MAX_DIMS] = {0, 0, 0, 0};
            unravel_row(r, dst->ne, i[1], i[2], i[3]);
            uint8_t* drow = row_ptr(dst, i[1], i[2], i[3]);
            for (i[0] = 0; i[0] < dst->ne[0]; ++i[0]) {
                const bool from_a = i[dim] < a->ne[dim];
                const Tensor* s = from_a ? a : b;
                int64_t j[MAX_DIMS] = {i[0], i[1], i[2], i[3]};
                if (!from_a) j[dim] -= a->ne[dim];
                std::memcpy(drow + i[0] * esize, element_ptr(s, j[0], j[1], j[2], j[3]), esize);
            }
        }
    });
    return true;
}

bool forward_get_rows(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const int64_t n_rows = a->ne[1];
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
    ThreadPool::instance().parallel_for(nrows(dst), 4, params.n_threads, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t j, i2, i3;
            unravel_row(r, dst->ne, j, i2, i3);
            int32_t idx;
            std::memcpy(&idx, element_ptr(b, j, i2, i3, 0), sizeof idx);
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
    for (int64_t i = 0; i < dst->ne[0]; ++i) out[i] = start + float(i) * step;
    return true;
}

}  // namespace tensor::cpu
