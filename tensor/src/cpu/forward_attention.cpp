// Attention in one pass per query and head: the scores of every key, their softmax (the softmax
// operation's own row kernel) and the weighted sum of the values, all in cache. Apart, the scores,
// the probabilities and two transposed copies would each be a node that threads hand to each other.
// Keys and values may be F16, as a key/value cache stores them; they widen in registers.
// GCC 12 reports its own _mm512_undefined_* placeholders inside the intrinsics as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/cpu_features.h"
#include "cpu/lanes.h"
#include "cpu/rope_rows.h"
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

// s[h][r] = sum_d a[r][d] * b[h][d] for R rows a[r] and P vectors b[h]: W lanes at a time into one
// accumulator per pair, its lanes summed by halving, then the rest one by one. The loads are shared
// and the sums are independent chains that overlap; no sum depends on R or P.
template <int W, int R, int P, typename T>
[[gnu::always_inline]] inline void dots(const T* const (&a)[R], const float* const (&b)[P], int64_t n,
                                        float* const (&s)[P]) {
    using V = typename Lanes<float, W>::type;
    V acc[P][R] = {};
    int64_t d = 0;
    for (; d + W <= n; d += W) {
        V y[P];
#pragma GCC unroll 2
        for (int h = 0; h < P; ++h) load(b[h] + d, y[h]);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            V x;
            load(a[r] + d, x);
#pragma GCC unroll 2
            for (int h = 0; h < P; ++h) mul_add(x, y[h], acc[h][r], acc[h][r]);
        }
    }
#pragma GCC unroll 2
    for (int h = 0; h < P; ++h) {
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            float sum = reduce_lanes<float, W>(acc[h][r], false);
            for (int64_t t = d; t < n; ++t) sum += scalar(a[r][t]) * b[h][t];
            s[h][r] = sum;
        }
    }
}

// o[h][d] = sum_j p[h][j] * x_j[d] over the rows x_j, in order, for d in [d0, d0 + B * W) and P
// weightings: the B vectors of each o[h] stay in registers for the whole sum instead of going
// through memory once per row, and the P sums share the loads of the rows.
template <int W, int B, int P, typename T, typename RowFn>
[[gnu::always_inline]] inline void weighted_sums(const float* const (&p)[P], int64_t rows, RowFn row, int64_t d0,
                                                 float* const (&o)[P]) {
    using V = typename Lanes<float, W>::type;
    V acc[P][B] = {};
    for (int64_t j = 0; j < rows; ++j) {
        const T* x = row(j) + d0;
#pragma GCC unroll 4
        for (int b = 0; b < B; ++b) {
            V v;
            load(x + b * W, v);
#pragma GCC unroll 2
            for (int h = 0; h < P; ++h) mul_add(p[h][j], v, acc[h][b], acc[h][b]);
        }
    }
#pragma GCC unroll 2
    for (int h = 0; h < P; ++h) std::memcpy(o[h] + d0, acc[h], sizeof acc[h]);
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

// The scores of keys j .. of key head g against the P queries q, R keys at a time while R remain;
// returns the first key left.
template <int W, int R, int P, typename T>
[[gnu::always_inline]] inline int64_t key_scores(const AttentionJob& job, const float* const (&q)[P], int64_t g,
                                                 int64_t j, int64_t visible, float* const (&scores)[P]) {
    for (; j + R <= visible; j += R) {
        const T* keys[R];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) keys[r] = job.k.at<T>(j + r, g);
        float* s[P];
#pragma GCC unroll 2
        for (int h = 0; h < P; ++h) s[h] = scores[h] + j;
        dots<W, R, P>(keys, q, job.D, s);
    }
    return j;
}

// The output rows of query i and heads h .. h+P-1, which share key head g, over the keys its mask
// leaves visible; inlined so that it compiles for its caller's instruction set. Each row has the
// bits it has when its head goes alone.
template <int W, int P, typename T>
[[gnu::always_inline]] inline void attend_rows(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h,
                                               const float* mask, int64_t visible, float* scratch) {
    constexpr int kKeys = W == 16 ? 8 : 4;  // keys scored together: their accumulators fill the registers
    constexpr int kBlock = 4;               // vectors of the output summed together
    const int64_t g = h / job.group, D = job.D;
    const float* q[P];
    float* scores[P];
    float* o[P];
    for (int p = 0; p < P; ++p) {
        q[p] = job.q.at(i, h + p);
        scores[p] = scratch + p * job.L;
        o[p] = job.out + (i * job.H + h + p) * D;
    }
    int64_t j = key_scores<W, kKeys, P, T>(job, q, g, 0, visible, scores);
    j = key_scores<W, kKeys / 2, P, T>(job, q, g, j, visible, scores);
    j = key_scores<W, kKeys / 4, P, T>(job, q, g, j, visible, scores);
    if constexpr (kKeys > 4) j = key_scores<W, 1, P, T>(job, q, g, j, visible, scores);
    for (int p = 0; p < P; ++p) softmax(scores[p], mask, job.scale, scores[p], visible);
    const float* weights[P];
    for (int p = 0; p < P; ++p) weights[p] = scores[p];
    const auto value = [&](int64_t r) { return job.v.at<T>(r, g); };
    int64_t d = 0;
    for (; d + kBlock * W <= D; d += kBlock * W) weighted_sums<W, kBlock, P, T>(weights, visible, value, d, o);
    for (; d + W <= D; d += W) weighted_sums<W, 1, P, T>(weights, visible, value, d, o);
    for (; d < D; ++d) {
        for (int p = 0; p < P; ++p) {
            float sum = 0.0f;
            for (int64_t r = 0; r < visible; ++r) sum += weights[p][r] * scalar(value(r)[d]);
            o[p][d] = sum;
        }
    }
}

using AttendFn = void (*)(const AttentionJob&, SoftMaxRowFn, int64_t, int64_t, const float*, int64_t, float*);

template <int P, typename T>
[[gnu::target("avx512f,avx512vl,fma")]] void attend_avx512(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i,
                                                          int64_t h, const float* mask, int64_t visible,
                                                          float* scratch) {
    attend_rows<16, P, T>(job, softmax, i, h, mask, visible, scratch);
}

template <int P, typename T>
[[gnu::target("avx2,fma,f16c")]] void attend_avx2(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h,
                                                 const float* mask, int64_t visible, float* scratch) {
    attend_rows<8, P, T>(job, softmax, i, h, mask, visible, scratch);
}

template <int P, typename T>
void attend_baseline(const AttentionJob& job, SoftMaxRowFn softmax, int64_t i, int64_t h, const float* mask,
                     int64_t visible, float* scratch) {
    attend_rows<4, P, T>(job, softmax, i, h, mask, visible, scratch);
}

template <int P, typename T>
AttendFn attend_for_cpu() {
    switch (simd_level()) {
    case SimdLevel::AVX512: return attend_avx512<P, T>;
    case SimdLevel::AVX2: return attend_avx2<P, T>;
    default: return attend_baseline<P, T>;
    }
}

// Heads go in pairs where pairs share their key head: the pair reads the keys and values once.
template <typename T>
AttendFn attend_for(int64_t heads_per_item) {
    return heads_per_item == 2 ? attend_for_cpu<2, T>() : attend_for_cpu<1, T>();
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

// The rotation of an attention_rope node. Each thread rotates every key once per node into its own
// scratch, and each query's heads as it reaches them, so no thread waits for another's rotation.
class RotatedInputs {
public:
    explicit RotatedInputs(const Tensor* dst)
        : k_(dst->src[1]), q_positions_(dst->src[4]), k_positions_(dst->src[5]),
          rope_(rope_of(dst, dst->src[6])), node_(next_node()) {}

    // The job with this thread's rotated keys, and a query buffer rotate_query fills.
    AttentionJob on_thread(const AttentionJob& job) const {
        AttentionJob local = job;
        AngleCache& cache = AngleCache::of_thread();
        cache.use(rope_);
        const int64_t D = job.D, L = job.L, heads = k_->ne[2];
        float* keys = scratch_floats(Scratch::attention_keys, size_t(D * L * heads));
        thread_local uint64_t rotated_for = 0;
        if (rotated_for != node_) {
            for (int64_t j = 0; j < L; ++j) {
                const float* cs = cache.at(rope_, position_at(k_positions_, j));
                for (int64_t g = 0; g < heads; ++g) rotate_row(rope_, cs, job.k.at(j, g), keys + (g * L + j) * D, D);
            }
            rotated_for = node_;
        }
        local.k = {reinterpret_cast<const char*>(keys), size_t(D) * sizeof(float), size_t(D * L) * sizeof(float)};
        float* queries = scratch_floats(Scratch::attention_queries, size_t(D * job.H));
        local.q = {reinterpret_cast<const char*>(queries), 0, size_t(D) * sizeof(float)};
        return local;
    }

    // Heads [h, h + count) of query i into the buffer of `local`.
    void rotate_query(const AttentionJob& job, const AttentionJob& local, int64_t i, int64_t h, int64_t count) const {
        const float* cs = AngleCache::of_thread().at(rope_, position_at(q_positions_, i));
        for (int64_t e = h; e < h + count; ++e) {
            rotate_row(rope_, cs, job.q.at(i, e), const_cast<float*>(local.q.at(i, e)), job.D);
        }
    }

private:
    // Tells one node's run from the next, so that a thread's keys are rotated anew for each.
    static uint64_t next_node() {
        static std::atomic<uint64_t> nodes{0};
        return ++nodes;
    }

    const Tensor* k_;
    const Tensor* q_positions_;
    const Tensor* k_positions_;
    Rope rope_;
    uint64_t node_;
};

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
    const int64_t per_item = job.group % 2 == 0 ? 2 : 1;
    const AttendFn fn = k->type == Type::F16 ? attend_for<fp16_t>(per_item) : attend_for<float>(per_item);
    const SoftMaxRowFn softmax = soft_max_row_for_cpu();
    const int64_t items_per_query = job.H / per_item;
    // Heads vary fastest, so a chunk converts each query's mask row once.
    const std::optional<RotatedInputs> rotated =
        dst->src[4] ? std::optional<RotatedInputs>(std::in_place, dst) : std::nullopt;
    auto items = [&](int64_t begin, int64_t end) {
        const AttentionJob local = rotated ? rotated->on_thread(job) : job;
        float* scores = scratch_floats(Scratch::attention_scores, size_t(per_item * job.L));
        float* converted = scratch_floats(Scratch::attention_mask, size_t(job.L));
        int64_t row = -1, visible = job.L;
        const float* m = nullptr;
        for (int64_t item = begin; item < end; ++item) {
            const int64_t i = item / items_per_query, h = item % items_per_query * per_item;
            if (i != row) {
                m = mask_row(job.mask, i, converted);
                visible = visible_keys(m, job.L);
            }
            row = i;
            if (rotated) rotated->rotate_query(job, local, i, h, per_item);
            fn(local, softmax, i, h, m, visible, scores);
        }
    };
    const int64_t grain = std::max<int64_t>(1, 16384 / std::max<int64_t>(1, 2 * per_item * job.L * job.D));
    ThreadPool::instance().parallel_for(job.n * items_per_query, grain, params.n_threads, items);
    return true;
}

}  // namespace tensor::cpu
