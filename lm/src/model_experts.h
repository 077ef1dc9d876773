// The model side of expert streaming while a model loads: the manifest beside the parameters, its
// check against the file's hyperparameters, and the offload devices' alloc-only buffer types.
#pragma once

#include "model.h"

namespace lm {

// Reads the manifest when both expert-streaming parameters are set. Throws std::invalid_argument
// when only one is, and passes the manifest's exceptions on.
void open_experts(Model& m);

// With a manifest: the architecture, counts and bank size must fit it (std::runtime_error), and
// the bank's line is logged.
void check_experts_hparams(const Model& m);

// Places the layers that n_gpu_layers assigns on the first registered offload device, and notes
// the alloc-only buffer type of each device used that offers one.
void assign_devices(Model& m);

}  // namespace lm
