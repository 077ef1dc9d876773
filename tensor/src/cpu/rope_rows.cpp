#include "cpu/rope_rows.h"

#include <cmath>
#include <cstring>

#include "context.h"

namespace tensor::cpu {
namespace {

float factor(const Rope& rope, int64_t i) {
    if (!rope.factors) return 1.0f;
    float f;
    std::memcpy(&f, static_cast<const char*>(rope.factors->data) + i * rope.factors->nb[0], sizeof(f));
    return f;
}

std::vector<float> factors_of(const Rope& rope) {
    std::vector<float> f(size_t(rope.n_dims / 2));
    for (int64_t i = 0; i < rope.n_dims / 2; ++i) f[size_t(i)] = factor(rope, i);
    return f;
}

// The frequency power is a running F32 product so the angles match the reference to the bit; the
// trigonometry runs in double because angles reach tens of thousands of radians.
void angles(const Rope& rope, int32_t p, float* cs) {
    float theta_base = static_cast<float>(p);
    for (int64_t i = 0; i < rope.n_dims / 2; ++i) {
        const double theta = rope.freq_scale * (theta_base / factor(rope, i));
        cs[i] = static_cast<float>(std::cos(theta) * rope.attn_factor);
        cs[rope.n_dims / 2 + i] = static_cast<float>(std::sin(theta) * rope.attn_factor);
        theta_base *= rope.theta_scale;
    }
}

}  // namespace

Rope rope_of(const Tensor* node, const Tensor* factors) {
    Rope rope;
    rope.n_dims = get_op_param<int32_t>(node, 1);
    rope.neox = get_op_param<int32_t>(node, 2) == ROPE_TYPE_NEOX;
    rope.theta_scale = std::pow(get_op_param<float>(node, 5), -2.0f / static_cast<float>(rope.n_dims));
    rope.freq_scale = get_op_param<float>(node, 6);
    rope.attn_factor = get_op_param<float>(node, 8);
    rope.factors = factors;
    return rope;
}

AngleCache& AngleCache::of_thread() {
    thread_local AngleCache cache;
    return cache;
}

void AngleCache::use(const Rope& rope) {
    if (!same_parameters(rope)) reset(rope);
}

const float* AngleCache::at(const Rope& rope, int32_t p) {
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

// Called at the start of every chunk of an operation: the factors are compared in place, without a
// copy made only to be compared.
bool AngleCache::same_parameters(const Rope& rope) const {
    if (rope.n_dims != n_dims_ || rope.theta_scale != theta_scale_ || rope.freq_scale != freq_scale_ ||
        rope.attn_factor != attn_factor_ || (rope.factors != nullptr) != has_factors_) {
        return false;
    }
    for (size_t i = 0; i < factors_.size(); ++i) {
        if (factor(rope, int64_t(i)) != factors_[i]) return false;
    }
    return true;
}

void AngleCache::reset(const Rope& rope) {
    n_dims_ = rope.n_dims;
    theta_scale_ = rope.theta_scale;
    freq_scale_ = rope.freq_scale;
    attn_factor_ = rope.attn_factor;
    has_factors_ = rope.factors != nullptr;
    factors_ = has_factors_ ? factors_of(rope) : std::vector<float>();
    offsets_.clear();
    table_.clear();
}

// Each pair is read before either of its elements is written.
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

int32_t position_at(const Tensor* positions, int64_t i) {
    int32_t p;
    std::memcpy(&p, static_cast<const char*>(positions->data) + i * positions->nb[0], sizeof(p));
    return p;
}

}  // namespace tensor::cpu
