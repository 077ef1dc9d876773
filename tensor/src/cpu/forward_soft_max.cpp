// Forward computation of the masked, scaled softmax over rows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {
namespace {

// y = softmax(scale*x + mask) for one row; mask may be null. A row without any finite logit
// (all -inf) has no defined distribution and becomes zeros.
void soft_max_row(const float* x, const float* mask, float scale, float* y, int64_t n) {
    if (mask) {
        for (int64_t j = 0; j < n; ++j) y[j] = scale * x[j] + mask[j];
    } else {
        for (int64_t j = 0; j < n; ++j) y[j] = scale * x[j];
    }
    float max = -std::numeric_limits<float>::infinity();
    for (int64_t j = 0; j < n; ++j) max = std::max(max, y[j]);
    if (max == -std::numeric_limits<float>::infinity()) {
        std::fill(y, y + n, 0.0f);
        return;
    }
    double sum = 0.0;
    for (int64_t j = 0; j < n; ++j) {
        y[j] = std::exp(y[j] - max);
        sum += y[j];
    }
    const float inv = static_cast<float>(1.0 / sum);
    for (int64_t j = 0; j < n; ++j) y[j] *= inv;
}

template <typename T>
T* row_at(const Tensor* t, int64_t i1, int64_t i2, int64_t i3) {
    return reinterpret_cast<T*>(static_cast<char*>(t->data) + i1 * t->nb[1] + i2 * t->nb[2] + i3 * t->nb[3]);
}

}  // namespace

bool forward_soft_max(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* mask = dst->src[1];
    if (a->type != Type::F32 || dst->type != Type::F32 || (mask && mask->type != Type::F32 && mask->type != Type::F16)) {
        error = "soft_max: needs F32 input and an F32 or F16 mask";
        return false;
    }
    const float scale = get_op_param<float>(dst, 0);
    const int64_t n = a->ne[0], n_rows = a->ne[1], H = a->ne[2];

    auto rows = [&](int64_t begin, int64_t end) {
        std::vector<float> mask_row(mask && mask->type == Type::F16 ? n : 0);
        for (int64_t item = begin; item < end; ++item) {
            const int64_t r = item % n_rows, h = (item / n_rows) % H, s = item / (n_rows * H);
            const float* m = nullptr;
            if (mask) {
                const int64_t mh = h % mask->ne[2], ms = s % mask->ne[3];
                if (mask->type == Type::F16) {
                    fp16_to_fp32_row(row_at<const fp16_t>(mask, r, mh, ms), mask_row.data(), n);
                    m = mask_row.data();
                } else {
                    m = row_at<const float>(mask, r, mh, ms);
                }
            }
            soft_max_row(row_at<const float>(a, r, h, s), m, scale, row_at<float>(dst, r, h, s), n);
        }
    };
    const int64_t grain = std::max<int64_t>(1, 16384 / std::max<int64_t>(1, n));
    ThreadPool::instance().parallel_for(n_rows * H * a->ne[3], grain, params.n_threads, rows);
    return true;
}

}  // namespace tensor::cpu
