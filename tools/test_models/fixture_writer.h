// What the model fixture writers share: error reporting, the tensor list's look-up, and writing the file
// with its optional cut.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "random_weights.h"
#include "tensor/gguf.h"

namespace test_models {

using GgufPtr = std::unique_ptr<tensor::GgufContext, void (*)(tensor::GgufContext*)>;

// Stores the message where error points, if anywhere; always false, so a writer can return it.
bool fail(std::string* error, const std::string& message);

// The first tensor of that name, or null.
RandomTensor* find_tensor(std::vector<RandomTensor>& tensors, const std::string& name);

// Grows wrong_shape_tensor's outermost extent by one and leaves missing_tensor out (either may be
// empty); false with the reason when a named tensor is not in the list.
bool apply_tensor_faults(const std::string& missing_tensor, const std::string& wrong_shape_tensor,
                         std::vector<RandomTensor>& tensors, std::string* error);

// write_random_gguf, then with truncated the file cut halfway through the last tensor's data, so that
// it no longer holds that tensor's padding. A file that cannot be written or cut is removed.
bool write_fixture_gguf(tensor::GgufContext* gguf, const std::vector<RandomTensor>& tensors, const std::string& path,
                        bool truncated, std::string* error);

}  // namespace test_models
