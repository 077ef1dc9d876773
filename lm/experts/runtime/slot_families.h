// The routed expert families a layer binds, in binding order, with the layer's bank tensor and
// decode-window view of each.
#pragma once

#include "model.h"

namespace lm {

struct SlotFamily {
    const char* name;
    tensor::Tensor* LayerWeights::*bank;
    tensor::Tensor* LayerWeights::*window;
};

inline constexpr SlotFamily kSlotFamilies[] = {
    {"gate_up", &LayerWeights::ffn_gate_up_exps, &LayerWeights::ffn_gate_up_exps_dec},
    {"gate", &LayerWeights::ffn_gate_exps, &LayerWeights::ffn_gate_exps_dec},
    {"up", &LayerWeights::ffn_up_exps, &LayerWeights::ffn_up_exps_dec},
    {"down", &LayerWeights::ffn_down_exps, &LayerWeights::ffn_down_exps_dec},
};

}  // namespace lm
