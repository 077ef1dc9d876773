// Attention in one pass per query and head: the scores of every key, their softmax (the softmax
// operation's own row kernel) and the weighted sum of the values, all in cache. Apart, the scores,
// the probabilities and two transposed copies would each be a node that threads hand to each other.
#include <algorithm>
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

// sum_d a[d] * b[d], W lanes at a time and the rest one by one.
template <int W>
[[gnu::always_inline]] inline float dot(const float* a, const float* b, int64_t n) {
    using V = typename Lanes<float, W>::type;
    V acc = {};
    int64_t d = 0;
    for (; d + W <= n; d += W) {
        V x, y;
        std::memcpy(&x, a + d, sizeof(V));
        std::memcpy(&y, b + d, sizeof(V));
        mul_add(x, y, acc, acc);
    }
    float s = 0.0f;
    for (int i = 0; i < W; ++i) s += acc[i];
    for (; d < n; ++d) s += a[d] * b[d];
    return s;
}

// y[d] += w * x[d].
template <int W>
[[gnu::always_inline]] inline void axpy(float w, const float* x, float* y, int64_t n) {
    using V = typename Lanes<float, W>::type;
    int64_t d = 0;
    for (; d + W <= n; d += W) {
        V a, b;
        std::memcpy(&a, x + d, sizeof(V));
        std::memcpy(&b, y + d, sizeof(V));
        mul_add(w, a, b, b);
        std::memcpy(y + d, &b, sizeof(V));
    }
    for (; d < n; ++d) y[d] += w * x[d];
}

struct Rows {
    const char* base = nullptr;
    size_t step = 0, head = 0;  // bytes between rows, between heads

    const float* at(int64_t row, int64_t h) const {
        return reinterpret_cast<const float*>(base + row * step + h * head);
    }
};

struct AttentionJob {
    Rows q, k, v;  // q rows by query and head; k, v rows by key and key head
    const Tensor* mask;
    float scale;
    int64_t D, H, group, n, L;  // group: query heads per key head
    float* out;                 // [D, H, n], contiguous
};

// The output row of query i and head h, inlined so that it compiles for its caller's instruction set.
template <int W>
[[gnu::always_inline]] inline void attend_row(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h,
                                              const float* mask, float* scores) {
    const int64_t g = h / job.group;
    const float* q = job.q.at(i, h);
    for (int64_t j = 0; j < job.L; ++j) scores[j] = dot<W>(job.k.at(j, g), q, job.D);
    softmax(scores, mask, job.scale, scores, job.L);
    float* o = job.out + (i * job.H + h) * job.D;
    std::fill(o, o + job.D, 0.0f);
    for (int64_t j = 0; j < job.L; ++j) axpy<W>(scores[j], job.v.at(j, g), o, job.D);
}

using AttendRowFn = void (*)(const AttentionJob&, SoftMaxRowFn, int64_t, int64_t, const float*, float*);

[[gnu::target("avx512f,avx512vl,fma")]] void attend_row_avx512(const AttentionJob& job, SoftMaxRowFn softmax,
                                                              int64_t i, int64_t h, const float* mask, float* scores) {
    attend_row<16>(job, softmax, i, h, mask, scores);
}

[[gnu::target("avx2,fma")]] void attend_row_avx2(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h,
                                                const float* mask, float* scores) {
    attend_row<8>(job, softmax, i, h, mask, scores);
}

void attend_row_baseline(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h, const float* mask,
                         float* scores) {
    attend_row<4>(job, softmax, i, h, mask, scores);
}

AttendRowFn attend_row_for_cpu() {
    switch (simd_level()) {
    case SimdLevel::AVX512: return attend_row_avx512;
    case SimdLevel::AVX2: return attend_row_avx2;
    default: return attend_row_baseline;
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
    const AttendRowFn fn = attend_row_for_cpu();
    const SoftMaxRowFn softmax = soft_max_row_for_cpu();
    // Heads vary fastest, so a chunk converts each query's mask row once.
    auto items = [&](int64_t begin, int64_t end) {
        float* scores = scratch_floats(Scratch::attention_scores, size_t(job.L));
        float* converted = scratch_floats(Scratch::attention_mask, size_t(job.L));
        int64_t row = -1;
        const float* m = nullptr;
        for (int64_t item = begin; item < end; ++item) {
            const int64_t i = item / job.H, h = item % job.H;
            if (i != row) m = mask_row(job.mask, i, converted);
            row = i;
            fn(job, softmax, i, h, m, scores);
        }
    };
    const int64_t grain = std::max<int64_t>(1, 16384 / std::max<int64_t>(1, 2 * job.L * job.D));
    ThreadPool::instance().parallel_for(job.n * job.H, grain, params.n_threads, items);
    return true;
}

}  // namespace tensor::cpu
