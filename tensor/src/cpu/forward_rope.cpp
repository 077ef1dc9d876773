// Forward computation of the rotary position embedding (adjacent-pair and half-split layouts).
#include <algorithm>
#include <cmath>
#include <cstring>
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

// cs[2i], cs[2i+1] = cos, sin of pair i's angle at position p, times attn_factor. The frequency
// power is a running F32 product so the angles match the reference to the bit; the trigonometry
// runs in double because angles reach tens of thousands of radians.
void angles(const Rope& rope, int32_t p, float* cs) {
    float theta_base = static_cast<float>(p);
    for (int64_t i = 0; i < rope.n_dims / 2; ++i) {
        const double theta = rope.freq_scale * (theta_base / factor(rope, i));
        cs[2 * i] = static_cast<float>(std::cos(theta) * rope.attn_factor);
        cs[2 * i + 1] = static_cast<float>(std::sin(theta) * rope.attn_factor);
        theta_base *= rope.theta_scale;
    }
}

// Safe in place: each pair is read before either of its elements is written.
void rotate_row(const Rope& rope, const float* cs, const float* x, float* y, int64_t width) {
    const int64_t half = rope.n_dims / 2;
    const int64_t step = rope.neox ? 1 : 2;        // distance between first elements of pairs
    const int64_t partner = rope.neox ? half : 1;  // distance from a pair's first element to its second
    for (int64_t i = 0; i < half; ++i) {
        const int64_t j = i * step;
        const float c = cs[2 * i], s = cs[2 * i + 1];
        const float x0 = x[j], x1 = x[j + partner];
        y[j] = x0 * c - x1 * s;
        y[j + partner] = x0 * s + x1 * c;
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
        std::vector<float> cs(static_cast<size_t>(rope.n_dims));
        std::vector<float> in(f16 ? D : 0), out(f16 ? D : 0);
        for (int64_t item = begin; item < end; ++item) {
            const int64_t t = item % T, i3 = item / T;
            int32_t p;
            std::memcpy(&p, static_cast<const char*>(pos->data) + t * pos->nb[0], sizeof(p));
            angles(rope, p, cs.data());
            for (int64_t h = 0; h < H; ++h) {
                const char* src = static_cast<const char*>(a->data) + h * a->nb[1] + t * a->nb[2] + i3 * a->nb[3];
                char* dst_row = static_cast<char*>(dst->data) + h * dst->nb[1] + t * dst->nb[2] + i3 * dst->nb[3];
                if (!f16) {
                    const auto* x = reinterpret_cast<const float*>(src);
                    rotate_row(rope, cs.data(), x, reinterpret_cast<float*>(dst_row), D);
                    continue;
                }
                fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), in.data(), D);
                rotate_row(rope, cs.data(), in.data(), out.data(), D);
                fp32_to_fp16_row(out.data(), reinterpret_cast<fp16_t*>(dst_row), D);
            }
        }
    };
    const int64_t grain = std::max<int64_t>(1, 8192 / std::max<int64_t>(1, D * H));
    ThreadPool::instance().parallel_for(T * a->ne[3], grain, params.n_threads, tokens);
    return true;
}

}  // namespace tensor::cpu
