// The feed-forward part of a mixture-of-experts layer.
#pragma once

#include "model.h"
#include "tensor/tensor.h"

namespace lm {

// h [n_embd, n] -> [n_embd, n]: each token's k experts by the router's softmax (ties to the lower
// expert), their weights renormalised to sum to 1, SwiGLU experts, and the weighted sum.
tensor::Tensor* moe_feed_forward(tensor::Context* g, const LayerWeights& l, tensor::Tensor* h, int32_t k);

}  // namespace lm
