// Forward computation of the rotary position embedding (adjacent-pair and half-split layouts).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {
namespace {

struct Rope {
    int64_t n_dims = 0;
    bool neox = false;
    float theta_scale = 1.0f;
    float freq_scale = 1.0f;
    float attn_factor = 1.0f;
    const Tensor* factors = nullptr;
};

float factor(const Rope& rope, int64_t i) {
    if (!rope.factors) return 1.0f;
    float f;
    std::memcpy(&f, static_cast<const char*>(rope.factors->data) + i * rope.factors->nb[0], sizeof(f));
    return f;
}

// cs[i], cs[n_dims/2 + i] = cos, sin of pair i's angle at position p, times attn_factor. The frequency
// power is a running F32 product so the angles match the reference to the bit; the trigonometry
// runs in double because angles reach tens of thousands of radians.
void angles(const Rope& rope, int32_t p, float* cs) {
    float theta_base = static_cast<float>(p);
    for (int64_t i = 0; i < rope.n_dims / 2; ++i) {
        const double theta = rope.freq_scale * (theta_base / factor(rope, i));
        cs[i] = static_cast<float>(std::cos(theta) * rope.attn_factor);
        cs[rope.n_dims / 2 + i] = static_cast<float>(std::sin(theta) * rope.attn_factor);
        theta_base *= rope.theta_scale;
    }
}

// The angles of the positions a thread has met under one set of rope parameters: every layer, and
// every step that revisits a position, would otherwise recompute the same cosines and sines.
class AngleCache {
public:
    // Forgets what other parameters computed; call before at() in each operation.
    void use(const Rope& rope) {
        if (!same_parameters(rope)) reset(rope);
    }

    const float* at(const Rope& rope, int32_t p) {
        auto [it, added] = offsets_.try_emplace(p, table_.size());
        if (added) {
            if (offsets_.size() > kMaxPositions) {
                reset(rope);
                it = offsets_.try_emplace(p, 0).first;
            }
            table_.resize(table_.size() + size_t(rope.n_dims));
            angles(rope, p, table_.data() + it->second);
        }
        return table_.data() + it->second;
    }

private:
    static constexpr size_t kMaxPositions = 16384;

    std::vector<float> factors_of(const Rope& rope) const {
        std::vector<float> f(size_t(rope.n_dims / 2));
        for (int64_t i = 0; i < rope.n_dims / 2; ++i) f[size_t(i)] = factor(rope, i);
        return f;
    }

    bool same_parameters(const Rope& rope) const {
        return rope.n_dims == n_dims_ && rope.theta_scale == theta_scale_ && rope.freq_scale == freq_scale_ &&
               rope.attn_factor == attn_factor_ && (rope.factors != nullptr) == has_factors_ &&
               (!has_factors_ || factors_of(rope) == factors_);
    }

    void reset(const Rope& rope) {
        n_dims_ = rope.n_dims;
        theta_scale_ = rope.theta_scale;
        freq_scale_ = rope.freq_scale;
        attn_factor_ = rope.attn_factor;
        has_factors_ = rope.factors != nullptr;
        factors_ = has_factors_ ? factors_of(rope) : std::vector<float>();
        offsets_.clear();
        table_.clear();
    }

    int64_t n_dims_ = -1;
    float theta_scale_ = 0.0f, freq_scale_ = 0.0f, attn_factor_ = 0.0f;
    bool has_factors_ = false;
    std::vector<float> factors_;
    std::unordered_map<int32_t, size_t> offsets_;  // position -> its cos, sin pairs in table_
    std::vector<float> table_;
};

// Safe in place: each pair is read before either of its elements is written.
void rotate_row(const Rope& rope, const float* cs, const float* x, float* y, int64_t width) {
    const int64_t half = rope.n_dims / 2;
    const float* sines = cs + half;
    if (rope.neox) {
        // The halves are contiguous: this loop vectorises.
        for (int64_t i = 0; i < half; ++i) {
            const float x0 = x[i], x1 = x[half + i];
            y[i] = x0 * cs[i] - x1 * sines[i];
            y[half + i] = x0 * sines[i] + x1 * cs[i];
        }
    } else {
        for (int64_t i = 0; i < half; ++i) {
            const float x0 = x[2 * i], x1 = x[2 * i + 1];
            y[2 * i] = x0 * cs[i] - x1 * sines[i];
            y[2 * i + 1] = x0 * sines[i] + x1 * cs[i];
        }
    }
    for (int64_t j = rope.n_dims; j < width; ++j) y[j] = x[j];
}

}  // namespace

bool forward_rope(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* pos = dst->src[1];
    if ((a->type != Type::F32 && a->type != Type::F16) || dst->type != a->type || pos->type != Type::I32) {
        error = "rope: needs F32 or F16 input of the result's type and I32 positions";
        return false;
    }
    Rope rope;
    rope.n_dims = get_op_param<int32_t>(dst, 1);
    rope.neox = get_op_param<int32_t>(dst, 2) == ROPE_TYPE_NEOX;
    rope.theta_scale = std::pow(get_op_param<float>(dst, 5), -2.0f / static_cast<float>(rope.n_dims));
    rope.freq_scale = get_op_param<float>(dst, 6);
    rope.attn_factor = get_op_param<float>(dst, 8);
    rope.factors = dst->src[2];
    const int64_t D = a->ne[0], H = a->ne[1], T = a->ne[2];
    const bool f16 = a->type == Type::F16;

    auto tokens = [&](int64_t begin, int64_t end) {
        thread_local AngleCache cache;
        cache.use(rope);
        std::vector<float> in(f16 ? D : 0), out(f16 ? D : 0);
        for (int64_t item = begin; item < end; ++item) {
            const int64_t t = item % T, i3 = item / T;
            int32_t p;
            std::memcpy(&p, static_cast<const char*>(pos->data) + t * pos->nb[0], sizeof(p));
            const float* cs = cache.at(rope, p);
            for (int64_t h = 0; h < H; ++h) {
                const char* src = static_cast<const char*>(a->data) + h * a->nb[1] + t * a->nb[2] + i3 * a->nb[3];
                char* dst_row = static_cast<char*>(dst->data) + h * dst->nb[1] + t * dst->nb[2] + i3 * dst->nb[3];
                if (!f16) {
                    const auto* x = reinterpret_cast<const float*>(src);
                    rotate_row(rope, cs, x, reinterpret_cast<float*>(dst_row), D);
                    continue;
                }
                fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), in.data(), D);
                rotate_row(rope, cs, in.data(), out.data(), D);
                fp32_to_fp16_row(out.data(), reinterpret_cast<fp16_t*>(dst_row), D);
            }
        }
    };
    const int64_t grain = std::max<int64_t>(1, 8192 / std::max<int64_t>(1, D * H));
    ThreadPool::instance().parallel_for(T * a->ne[3], grain, params.n_threads, tokens);
    return true;
}

}  // namespace tensor::cpu
