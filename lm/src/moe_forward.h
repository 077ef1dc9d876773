// The feed-forward part of a mixture-of-experts layer.
#pragma once

#include "model.h"
#include "moe_slot_runtime.h"
#include "tensor/tensor.h"

namespace lm {

// The slot runtime serving a layer's experts in one graph: its layer index, and whether the ubatch
// is small enough for the layer's decode window.
struct ExpertSlots {
    moe_slot_runtime* runtime = nullptr;
    bool window = false;
    int layer = -1;
};

// h [n_embd, n] -> [n_embd, n]: each token's k experts by the router's softmax (ties to the lower
// expert), their weights renormalised to sum to 1, SwiGLU experts, and the weighted sum. With a slot
// runtime the expert products read slots; the weights stay gathered by expert id.
tensor::Tensor* moe_feed_forward(tensor::Context* g, const LayerWeights& l, tensor::Tensor* h, int32_t k,
                                 const ExpertSlots& slots = {});

}  // namespace lm
