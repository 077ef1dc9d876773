#include <algorithm>
#include <cstring>
#include <vector>

#include "cpu/compute.h"
#include "cpu/rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

namespace {

// Address of element i0 of a row, for block types too (i0 on a block boundary).
uint8_t* row_element(const Tensor* t, uint8_t* row, int64_t i0) { return row + i0 / blck_size(t->type) * t->nb[0]; }

// Rows per chunk so that a chunk copies at least ~16k elements: small copies stay on the calling thread.
int64_t row_grain(int64_t ne0) { return std::max<int64_t>(1, 16384 / std::max<int64_t>(1, ne0)); }

bool unit_stride(const Tensor* t) { return t->nb[0] == type_size(t->type); }

// Copies n logical elements from src position (i0, row r of src) to dst position, converting.
void copy_segment(const Tensor* src, const uint8_t* s, const Tensor* dst, uint8_t* d, int64_t n, float* tmp) {
    if (src->type == dst->type && unit_stride(src) && unit_stride(dst)) {
        std::memcpy(d, s, row_size(src->type, n));
    } else if (src->type == dst->type && src->type == Type::I32) {
        for (int64_t i = 0; i < n; ++i) std::memcpy(d + i * dst->nb[0], s + i * src->nb[0], 4);
    } else {
        load_row(src->type, s, src->nb[0], n, tmp);
        store_row(dst->type, tmp, n, d, dst->nb[0]);
    }
}

void copy_same_shape(const ComputeParams& params, const Tensor* src, Tensor* dst) {
    const int64_t ne0 = dst->ne[0];
    ThreadPool::instance().parallel_for(nrows(dst), row_grain(ne0), params.n_threads, [&](int64_t begin, int64_t end) {
        std::vector<float> tmp(static_cast<size_t>(ne0));
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            copy_segment(src, row_ptr(src, i1, i2, i3), dst, row_ptr(dst, i1, i2, i3), ne0, tmp.data());
        }
    });
}

// Shapes differ: dst row r holds the logical elements [r*ne0, (r+1)*ne0) of src, which may
// span several src rows.
bool copy_reshaped(const ComputeParams& params, const Tensor* src, Tensor* dst, std::string& error) {
    const int64_t ne0 = dst->ne[0];
    const int64_t ne00 = src->ne[0];
    const int64_t blck = std::max(blck_size(src->type), blck_size(dst->type));
    if (ne0 % blck != 0 || ne00 % blck != 0) {
        error = "block-typed copy between shapes that split blocks";
        return false;
    }
    ThreadPool::instance().parallel_for(nrows(dst), row_grain(ne0), params.n_threads, [&](int64_t begin, int64_t end) {
        std::vector<float> tmp(size_t(std::max(ne0, ne00)));
        for (int64_t r = begin; r < end; ++r) {
            int64_t j1, j2, j3;
            unravel_row(r, dst->ne, j1, j2, j3);
            uint8_t* drow = row_ptr(dst, j1, j2, j3);
            int64_t done = 0;
            while (done < ne0) {
                const int64_t f = r * ne0 + done;
                const int64_t i0 = f % ne00;
                const int64_t n = std::min(ne00 - i0, ne0 - done);
                int64_t i1, i2, i3;
                unravel_row(f / ne00, src->ne, i1, i2, i3);
                copy_segment(src, row_element(src, row_ptr(src, i1, i2, i3), i0), dst, row_element(dst, drow, done),
                             n, tmp.data());
                done += n;
            }
        }
    });
    return true;
}

}  // namespace

bool forward_dup(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* src = dst->src[0];
    if (are_same_shape(src, dst)) {
        copy_same_shape(params, src, dst);
        return true;
    }
    return copy_reshaped(params, src, dst, error);
}

}  // namespace tensor::cpu
