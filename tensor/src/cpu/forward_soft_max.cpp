// Forward computation of the masked, scaled softmax over rows.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/lanes.h"
#include "cpu/soft_max_row.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {
namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

// e^x for x <= 0, W lanes: x = n*ln2 + r with |r| <= ln2/2 (ln2 split so n*ln2_hi is exact), e^r by
// its degree-7 Taylor polynomial (truncation below 1e-8: a few ulp in all), 2^n through the exponent bits.
// Below -87 (n would leave the normal range) the result is 0; NaN stays NaN.
template <typename V, typename VI>
[[gnu::always_inline]] inline void exp_nonpositive(const V& x, V& out) {
    V n, r;  // n = round(x / ln2)
    mul_add(1.44269504f, x, V{} + 12582912.0f, n);
    n -= 12582912.0f;
    mul_add(-0.693359375f, n, x, r);
    mul_add(2.12194440e-4f, n, r, r);
    V p = V{} + 1.0f / 5040.0f;
    mul_add(p, r, V{} + 1.0f / 720.0f, p);
    mul_add(p, r, V{} + 1.0f / 120.0f, p);
    mul_add(p, r, V{} + 1.0f / 24.0f, p);
    mul_add(p, r, V{} + 1.0f / 6.0f, p);
    mul_add(p, r, V{} + 0.5f, p);
    mul_add(p, r, V{} + 1.0f, p);
    mul_add(p, r, V{} + 1.0f, p);
    const VI bits = (__builtin_convertvector(n, VI) + 127) << 23;
    V pow2n;
    std::memcpy(&pow2n, &bits, sizeof(V));
    out = x < -87.0f ? V{} : p * pow2n;
}

// e = exp(z - max), its lanes added to the double sums.
template <typename V, typename VI, typename VH, typename VD>
[[gnu::always_inline]] inline void exp_and_sum(const V& z, float max, V& e, VD& sum_lo, VD& sum_hi) {
    exp_nonpositive<V, VI>(z - max, e);
    VH lo, hi;
    std::memcpy(&lo, &e, sizeof(VH));
    std::memcpy(&hi, reinterpret_cast<const char*>(&e) + sizeof(VH), sizeof(VH));
    sum_lo += __builtin_convertvector(lo, VD);
    sum_hi += __builtin_convertvector(hi, VD);
}

// y = softmax(scale*x + mask) for one row, W lanes at a time; mask may be null. The last partial
// vector is padded with -inf so every element goes through the same exponential. A row without
// any finite logit (all -inf) has no defined distribution and becomes zeros.
template <int W>
[[gnu::always_inline]] inline void soft_max_row(const float* __restrict x, const float* __restrict mask, float scale,
                                                float* __restrict y, int64_t n) {
    using V = typename Lanes<float, W>::type;
    using VI = typename Lanes<int32_t, W>::type;
    using VH = typename Lanes<float, W / 2>::type;
    using VD = typename Lanes<double, W / 2>::type;

    V vmax = V{} + NEG_INF;
    int64_t j = 0;
    for (; j + W <= n; j += W) {
        V z, m;
        std::memcpy(&z, x + j, sizeof(V));
        z *= scale;
        if (mask) {
            std::memcpy(&m, mask + j, sizeof(V));
            z += m;
        }
        std::memcpy(y + j, &z, sizeof(V));
        vmax = vmax > z ? vmax : z;
    }
    float max = reduce_lanes<float, W>(vmax, true);
    for (; j < n; ++j) {
        y[j] = mask ? scale * x[j] + mask[j] : scale * x[j];
        max = std::max(max, y[j]);
    }
    if (max == NEG_INF) {
        std::fill(y, y + n, 0.0f);
        return;
    }

    VD sum_lo = {}, sum_hi = {};
    V z, e;
    for (j = 0; j + W <= n; j += W) {
        std::memcpy(&z, y + j, sizeof(V));
        exp_and_sum<V, VI, VH, VD>(z, max, e, sum_lo, sum_hi);
        std::memcpy(y + j, &e, sizeof(V));
    }
    if (j < n) {
        // Lane by lane: a copy of a length known only at run time would be a library call.
        z = V{} + NEG_INF;
        for (int64_t i = j; i < n; ++i) z[i - j] = y[i];
        exp_and_sum<V, VI, VH, VD>(z, max, e, sum_lo, sum_hi);
        for (int64_t i = j; i < n; ++i) y[i] = e[i - j];
    }
    const double sum = reduce_lanes<double, W / 2>(sum_lo + sum_hi, false);
    const float inv = static_cast<float>(1.0 / sum);
    for (j = 0; j + W <= n; j += W) {
        std::memcpy(&e, y + j, sizeof(V));
        e *= inv;
        std::memcpy(y + j, &e, sizeof(V));
    }
    for (; j < n; ++j) y[j] *= inv;
}

[[gnu::target("avx512f,avx512vl,avx512dq,fma")]] void soft_max_row_avx512(const float* x, const float* mask,
                                                                        float scale, float* y, int64_t n) {
    soft_max_row<16>(x, mask, scale, y, n);
}

[[gnu::target("avx2,fma")]] void soft_max_row_avx2(const float* x, const float* mask, float scale, float* y,
                                                  int64_t n) {
    soft_max_row<8>(x, mask, scale, y, n);
}

void soft_max_row_baseline(const float* x, const float* mask, float scale, float* y, int64_t n) {
    soft_max_row<4>(x, mask, scale, y, n);
}

template <typename T>
T* row_at(const Tensor* t, int64_t i1, int64_t i2, int64_t i3) {
    return reinterpret_cast<T*>(static_cast<char*>(t->data) + i1 * t->nb[1] + i2 * t->nb[2] + i3 * t->nb[3]);
}

}  // namespace

SoftMaxRowFn soft_max_row_for_cpu() {
    switch (simd_level()) {
    case SimdLevel::AVX512: return soft_max_row_avx512;
    case SimdLevel::AVX2: return soft_max_row_avx2;
    default: return soft_max_row_baseline;
    }
}

bool forward_soft_max(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* mask = dst->src[1];
    const bool mask_ok = !mask || mask->type == Type::F32 || mask->type == Type::F16;
    if (a->type != Type::F32 || dst->type != Type::F32 || !mask_ok) {
        error = "soft_max: needs F32 input and an F32 or F16 mask";
        return false;
    }
    const float scale = get_op_param<float>(dst, 0);
    const int64_t n = a->ne[0], n_rows = a->ne[1], H = a->ne[2];

    const SoftMaxRowFn row_fn = soft_max_row_for_cpu();
    // Heads vary fastest so that consecutive rows share a broadcast mask row, converted once. The
    // indices advance by counting, not by dividing each item's number.
    auto rows = [&](int64_t begin, int64_t end) {
        std::vector<float> mask_row(mask && mask->type == Type::F16 ? n : 0);
        const fp16_t* converted = nullptr;
        int64_t h = begin % H, r = (begin / H) % n_rows, s = begin / (n_rows * H);
        for (int64_t item = begin; item < end; ++item) {
            const float* m = nullptr;
            if (mask) {
                const int64_t mh = mask->ne[2] == 1 ? 0 : h % mask->ne[2], ms = mask->ne[3] == 1 ? 0 : s % mask->ne[3];
                if (mask->type == Type::F16) {
                    const fp16_t* src = row_at<const fp16_t>(mask, r, mh, ms);
                    if (src != converted) fp16_to_fp32_row(src, mask_row.data(), n);
                    converted = src;
                    m = mask_row.data();
                } else {
                    m = row_at<const float>(mask, r, mh, ms);
                }
            }
            row_fn(row_at<const float>(a, r, h, s), m, scale, row_at<float>(dst, r, h, s), n);
            if (++h == H) {
                h = 0;
                if (++r == n_rows) {
                    r = 0;
                    ++s;
                }
            }
        }
    };
    const int64_t grain = std::max<int64_t>(1, 4096 / std::max<int64_t>(1, n));
    ThreadPool::instance().parallel_for(n_rows * H * a->ne[3], grain, params.n_threads, rows);
    return true;
}

}  // namespace tensor::cpu
