// The mixture-of-experts architecture "qwen35moe": full-attention layers whose feed-forward part
// routes each token to its chosen experts.
#pragma once

#include <string>

#include "loader_tools.h"
#include "model.h"

namespace lm {

bool read_qwen35moe_hparams(const tensor::GgufContext* gguf, Hparams& hp, std::string& error);

// Every tensor in the loader's order, routed experts through the expert bank (whose refusals are
// thrown as std::runtime_error).
bool load_qwen35moe_tensors(Model& m, TensorLoader& loader, std::string& error);

}  // namespace lm
