// Attention in one pass per query and head: the scores of every key, their softmax (the softmax
// operation's own row kernel) and the weighted sum of the values, all in cache. Apart, the scores,
// the probabilities and two transposed copies would each be a node that threads hand to each other.
// Keys and values may be F16, as a key/value cache stores them; they widen in registers.
// GCC 12 reports its own _mm512_undefined_* placeholders inside the intrinsics as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <algorithm>
#include <cmath>
#include <cstring>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/lanes.h"
#include "cpu/scratch.h"
#include "cpu/soft_max_row.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {
namespace {

// W values from p on, as floats; F16 widens with the vector width's own instruction. Out through a
// reference, as lanes.h's helpers, so no vector crosses a call in generic code.
template <typename V>
[[gnu::always_inline]] inline void load(const float* p, V& out) {
    std::memcpy(&out, p, sizeof out);
}

[[gnu::target("avx512f")]] inline void load(const fp16_t* p, F32x16& out) {
    out = _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
[[gnu::target("avx,f16c")]] inline void load(const fp16_t* p, F32x8& out) {
    out = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
template <typename V>
    requires(sizeof(V) == 16)
inline void load(const fp16_t* p, V& out) {
    for (int i = 0; i < 4; ++i) out[i] = fp16_to_fp32(p[i]);
}

inline float scalar(float x) { return x; }
inline float scalar(fp16_t x) { return fp16_to_fp32(x); }

// sum_d a[d] * b[d], W lanes at a time and the rest one by one.
template <int W, typename T>
[[gnu::always_inline]] inline float dot(const T* a, const float* b, int64_t n) {
    using V = typename Lanes<float, W>::type;
    V acc = {};
    int64_t d = 0;
    for (; d + W <= n; d += W) {
        V x, y;
        load(a + d, x);
        load(b + d, y);
        mul_add(x, y, acc, acc);
    }
    float s = 0.0f;
    for (int i = 0; i < W; ++i) s += acc[i];
    for (; d < n; ++d) s += scalar(a[d]) * b[d];
    return s;
}

// y[d] += w * x[d].
template <int W, typename T>
[[gnu::always_inline]] inline void axpy(float w, const T* x, float* y, int64_t n) {
    using V = typename Lanes<float, W>::type;
    int64_t d = 0;
    for (; d + W <= n; d += W) {
        V a, b;
        load(x + d, a);
        load(y + d, b);
        mul_add(w, a, b, b);
        std::memcpy(y + d, &b, sizeof(V));
    }
    for (; d < n; ++d) y[d] += w * scalar(x[d]);
}

struct Rows {
    const char* base = nullptr;
    size_t step = 0, head = 0;  // bytes between rows, between heads

    template <typename T = float>
    const T* at(int64_t row, int64_t h) const {
        return reinterpret_cast<const T*>(base + row * step + h * head);
    }
};

struct AttentionJob {
    Rows q, k, v;  // q rows by query and head; k, v rows by key and key head
    const Tensor* mask;
    float scale;
    int64_t D, H, group, n, L;  // group: query heads per key head
    float* out;                 // [D, H, n], contiguous
};

// The output row of query i and head h over the keys its mask leaves visible, inlined so that it
// compiles for its caller's instruction set.
template <int W, typename T>
[[gnu::always_inline]] inline void attend_row(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h,
                                              const float* mask, int64_t visible, float* scores) {
    const int64_t g = h / job.group;
    const float* q = job.q.at(i, h);
    for (int64_t j = 0; j < visible; ++j) scores[j] = dot<W>(job.k.at<T>(j, g), q, job.D);
    softmax(scores, mask, job.scale, scores, visible);
    float* o = job.out + (i * job.H + h) * job.D;
    std::fill(o, o + job.D, 0.0f);
    for (int64_t j = 0; j < visible; ++j) axpy<W>(scores[j], job.v.at<T>(j, g), o, job.D);
}

using AttendRowFn = void (*)(const AttentionJob&, SoftMaxRowFn, int64_t, int64_t, const float*, int64_t, float*);

template <typename T>
[[gnu::target("avx512f,avx512vl,fma")]] void attend_row_avx512(const AttentionJob& job, SoftMaxRowFn softmax,
                                                              int64_t i, int64_t h, const float* mask,
                                                              int64_t visible, float* scores) {
    attend_row<16, T>(job, softmax, i, h, mask, visible, scores);
}

template <typename T>
[[gnu::target("avx2,fma,f16c")]] void attend_row_avx2(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i,
                                                     int64_t h, const float* mask, int64_t visible, float* scores) {
    attend_row<8, T>(job, softmax, i, h, mask, visible, scores);
}

template <typename T>
void attend_row_baseline(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h, const float* mask,
                         int64_t visible, float* scores) {
    attend_row<4, T>(job, softmax, i, h, mask, visible, scores);
}

template <typename T>
AttendRowFn attend_row_for_cpu() {
    switch (simd_level()) {
    case SimdLevel::AVX512: return attend_row_avx512<T>;
    case SimdLevel::AVX2: return attend_row_avx2<T>;
    default: return attend_row_baseline<T>;
    }
}

Rows rows_of(const Tensor* t) { return {static_cast<const char*>(t->data), t->nb[1], t->nb[2]}; }

// Query i's mask row as F32: in place, or converted into `buffer`.
const float* mask_row(const Tensor* mask, int64_t i, float* buffer) {
    if (!mask) return nullptr;
    const char* row = static_cast<const char*>(mask->data) + i * mask->nb[1];
    if (mask->type == Type::F32) return reinterpret_cast<const float*>(row);
    fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(row), buffer, mask->ne[0]);
    return buffer;
}

// The keys up to the last one the mask row leaves visible: a causal mask hides the later ones,
// and a softmax gives them nothing.
int64_t visible_keys(const float* mask, int64_t L) {
    if (!mask) return L;
    while (L > 0 && std::isinf(mask[L - 1]) && mask[L - 1] < 0.0f) --L;
    return L;
}

}  // namespace

bool forward_attention(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* q = dst->src[0];
    const Tensor* k = dst->src[1];
    AttentionJob job{};
    job.q = {static_cast<const char*>(q->data), q->nb[2], q->nb[1]};
    job.k = rows_of(k);
    job.v = rows_of(dst->src[2]);
    job.mask = dst->src[3];
    job.scale = get_op_param<float>(dst, 0);
    job.D = q->ne[0];
    job.H = q->ne[1];
    job.group = q->ne[1] / k->ne[2];
    job.n = q->ne[2];
    job.L = k->ne[1];
    job.out = static_cast<float*>(dst->data);
    const AttendRowFn fn = k->type == Type::F16 ? attend_row_for_cpu<fp16_t>() : attend_row_for_cpu<float>();
    const SoftMaxRowFn softmax = soft_max_row_for_cpu();
    // Heads vary fastest, so a chunk converts each query's mask row once.
    auto items = [&](int64_t begin, int64_t end) {
        float* scores = scratch_floats(Scratch::attention_scores, size_t(job.L));
        float* converted = scratch_floats(Scratch::attention_mask, size_t(job.L));
        int64_t row = -1, visible = job.L;
        const float* m = nullptr;
        for (int64_t item = begin; item < end; ++item) {
            const int64_t i = item / job.H, h = item % job.H;
            if (i != row) {
                m = mask_row(job.mask, i, converted);
                visible = visible_keys(m, job.L);
            }
            row = i;
            fn(job, softmax, i, h, m, visible, scores);
        }
    };
    const int64_t grain = std::max<int64_t>(1, 16384 / std::max<int64_t>(1, 2 * job.L * job.D));
    ThreadPool::instance().parallel_for(job.n * job.H, grain, params.n_threads, items);
    return true;
}

}  // namespace tensor::cpu
