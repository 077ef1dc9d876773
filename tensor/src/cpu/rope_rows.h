// Rotary positions row by row: the parameters of a node that rotates, the angles of each position,
// and one row's rotation. The rope operation and the attention that rotates as it reads share them,
// so both give a row the same bits.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tensor/tensor.h"

namespace tensor::cpu {

struct Rope {
    int64_t n_dims = 0;
    bool neox = false;
    float theta_scale = 1.0f;
    float freq_scale = 1.0f;
    float attn_factor = 1.0f;
    const Tensor* factors = nullptr;
};

// The rotation a node's op parameters 1 to 10 describe, as rope_ext lays them out, with its
// frequency factors (null for none).
Rope rope_of(const Tensor* node, const Tensor* factors);

// The angles of the positions a thread has met under one set of rope parameters: every layer, and
// every step that revisits a position, would otherwise recompute the same cosines and sines.
class AngleCache {
public:
    // The calling thread's cache.
    static AngleCache& of_thread();

    // Forgets what other parameters computed; call before at() in each operation.
    void use(const Rope& rope);
    // cs[i], cs[n_dims/2 + i]: cos and sin of pair i's angle at position p, times attn_factor.
    const float* at(const Rope& rope, int32_t p);

private:
    static constexpr size_t kMaxPositions = 16384;

    bool same_parameters(const Rope& rope) const;
    void reset(const Rope& rope);

    int64_t n_dims_ = -1;
    float theta_scale_ = 0.0f, freq_scale_ = 0.0f, attn_factor_ = 0.0f;
    bool has_factors_ = false;
    std::vector<float> factors_;
    std::unordered_map<int32_t, size_t> offsets_;  // position -> its cos, sin pairs in table_
    std::vector<float> table_;
};

// Row x of `width` values rotated by the angles cs into y; safe in place.
void rotate_row(const Rope& rope, const float* cs, const float* x, float* y, int64_t width);

// Position i of an I32 positions tensor.
int32_t position_at(const Tensor* positions, int64_t i);

}  // namespace tensor::cpu
